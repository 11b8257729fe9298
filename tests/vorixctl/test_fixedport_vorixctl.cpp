// vorixctl end to end: the program runs as a child process against simulated interfaces on
// loopback, either a vorix-devsim child (listing, choice, exit statuses) or a host in this
// process whose devices can be inspected afterwards (DMX, mode, what the laser shows at the
// end). Every vorixctl run is told explicitly to discover on loopback only.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devsim/SimHost.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"

namespace vorix {
namespace {

using testing::ChildProcess;
using testing::CtlResult;
using testing::kLoopbackOnly;
using testing::RunVorixctl;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three devices with identities of their own (so that other simulators on loopback cannot be
// mistaken for them): Left on .2, Centre on .3 and, busy, Held on .4.
class VorixctlWithSimulator : public ::testing::Test {
  protected:
    void SetUp() override {
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            "address=127.0.0.2,name=Left,identity=7C7C0000:00000000:00000001", "--device",
            "address=127.0.0.3,name=Centre,identity=7C7C0000:00000000:00000002", "--device",
            "address=127.0.0.4,name=Held,identity=7C7C0000:00000000:00000003,flags=0x11"});
        ASSERT_TRUE(simulator_->started());
        // This text is taken as the sign that the simulator is ready. Without the wait, the first
        // vorixctl run could search before the devices answer.
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }

    // The position `list --all --json` gives the device at address.
    static std::string PositionOf(const std::string& address) {
        const CtlResult list = RunVorixctl("list --all --json");
        const std::string marker = "\"address\": \"" + address + "\"";
        const size_t at = list.output.find(marker);
        // The search runs backwards from the address, because the position stands before the
        // address in the same entry; a forward search would find the position of the next device.
        const size_t start = list.output.rfind("\"position\": ", at);
        // Both results need checking: if the address is absent, at is npos and rfind searches from
        // the end of the text, where it can still find the position of some other device.
        if (at == std::string::npos || start == std::string::npos) {
            return "not-listed";
        }
        // With "position": 2, in the text, the 12 characters of the key are skipped and everything
        // up to the comma is taken, which leaves 2. A comma has to follow the number.
        const size_t digits = start + std::string("\"position\": ").size();
        return list.output.substr(digits, list.output.find(',', digits) - digits);
    }

    // Each test gets a new fixture object and so a simulator of its own; no device state carries
    // over from one test to the next.
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(VorixctlWithSimulator, ListShowsEveryDeviceAndLeavesBusyOnesToAll) {
    const CtlResult all = RunVorixctl("list --all --json");
    ASSERT_EQ(all.exitCode, 0) << all.output;
    // Several of these parts span more than one key, so the order of the keys and the spacing
    // between them are checked along with the values. It also ties each identity to its address,
    // which separate searches could not do.
    for (const char* entry :
         {"\"identity\": \"7C7C0000:00000000:00000001\", \"address\": \"127.0.0.2\", \"state\": "
          "\"network\", \"available\": true, \"busy\": false",
          "\"identity\": \"7C7C0000:00000000:00000002\", \"address\": \"127.0.0.3\"",
          "\"identity\": \"7C7C0000:00000000:00000003\", \"address\": \"127.0.0.4\", \"state\": "
          "\"network\", \"available\": false, \"busy\": true",
          "\"name\": \"Left\"", "\"name\": \"Centre\"", "\"name\": \"Held\""}) {
        EXPECT_TRUE(Contains(all.output, entry)) << entry << "\n" << all.output;
    }
    const CtlResult plain = RunVorixctl("list");
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_TRUE(Contains(plain.output, "127.0.0.2")) << plain.output;
    EXPECT_TRUE(Contains(plain.output, "Centre")) << plain.output;
    // The busy device must be missing from the plain list, but the output has to mention --all so
    // that the user learns how to see it.
    EXPECT_FALSE(Contains(plain.output, "Held")) << plain.output;
    EXPECT_TRUE(Contains(plain.output, "--all")) << plain.output;
}

TEST_F(VorixctlWithSimulator, InfoByNamePositionAndIdentity) {
    struct Case {
        std::string device;
        const char* address;
        const char* name;
    };
    // The position is looked up at run time because other simulators on loopback may be listed too
    // and shift it. The identity is given in lower case although the device reports upper case, so
    // matching must ignore case.
    const Case cases[] = {
        {"Centre", "127.0.0.3", "Centre"},
        {PositionOf("127.0.0.2"), "127.0.0.2", "Left"},
        {"7c7c0000:00000000:00000002", "127.0.0.3", "Centre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const CtlResult info = RunVorixctl("info " + c.device + " --json");
        ASSERT_EQ(info.exitCode, 0) << info.output;
        for (const std::string& field :
             {std::string("\"address\": \"") + c.address + "\"",
              std::string("\"name\": \"") + c.name + "\"",
              std::string("\"firmware_kind\": \"application\""),
              std::string("\"application_date\": 2018100100"), std::string("\"hardware_id\": 1"),
              std::string("\"colour_channels\": 3"), std::string("\"state\": \"network\"")}) {
            EXPECT_TRUE(Contains(info.output, field)) << field << "\n" << info.output;
        }
    }
}

TEST_F(VorixctlWithSimulator, ExitStatusesSayWhatWentWrong) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* messagePart;
    };
    // Status 2 stands for bad arguments, 3 for a device that was not found and 4 for a busy one.
    // The values sit just past the limits: 65536 is one more than 16 bits hold, and channel 0 lies
    // before the first DMX channel. The run on Held appears twice because two separate parts of
    // its message are checked.
    const Case cases[] = {
        {"info Nobody", 3, "unknown device 'Nobody'"},
        {"info 99", 3, "no device at position 99"},
        {"blank 7C7C0000:00000000:000000FF", 3, "unknown device"},
        {"info Held", 4, "busy"},
        {"info Held", 4, "--force"},
        {"point Left 1 2 3", 2, "missing arguments"},
        {"point Left 1 2 3 4 65536", 2, "bad B value"},
        {"dmx Left 0=1", 2, "bad DMX assignment '0=1'"},
        {"mode Left disco", 2, "unknown MODE 'disco'"},
        {"list --bogus", 2, "unknown option '--bogus'"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"test-pattern Left Left --seconds 1", 2, "named twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CtlResult result = RunVorixctl(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE(Contains(result.output, c.messagePart)) << result.output;
    }
}

TEST_F(VorixctlWithSimulator, ForceOpensABusyDevice) {
    const CtlResult info = RunVorixctl("info Held --force");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_TRUE(Contains(info.output, "127.0.0.4")) << info.output;
}

// The projector section bound to a device and what it resolves to: by identity before a
// section that only shares the name, none for a device the file does not name.
TEST_F(VorixctlWithSimulator, CorrectionShowsTheSectionBoundToTheDevice) {
    testing::ScratchFolder folder("vorix-ctl-correction");
    const std::string file = (folder.path() / "VorixNET.ini").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before vorixctl reads it. Projector_01 carries the name Centre but a foreign identity and
    // comes first; a match by name, or by the first section that fits, would report size 0.5
    // instead of 0.8.
    std::ofstream(file) << "[Global]\nNumber_Of_Projectors=2\nMaster_Level=0.750000\n"
                           "[Projector_01]\nDevice_ID=7C7C0000:00000000:00000009\n"
                           "Device_Friendly_Name=Centre\ngeo_size_x=0.500000\n"
                           "[Projector_02]\nDevice_ID=7C7C0000:00000000:00000002\n"
                           "geo_correction_enabled=1\ngeo_size_x=0.800000\n";
    const CtlResult centre = RunVorixctl("correction Centre " + file + " --json");
    ASSERT_EQ(centre.exitCode, 0) << centre.output;
    for (const char* part :
         {"\"identity\": \"7C7C0000:00000000:00000002\"", "\"section\": \"Projector_02\"",
          "\"bound_by\": \"identity\"", "\"global_master_level\": 0.750000",
          "\"geo_correction_enabled\": \"1\"", "\"geo_size_x\": \"0.800000\"",
          "\"Device_Friendly_Name\": \"Centre\""}) {
        EXPECT_TRUE(Contains(centre.output, part)) << part << "\n" << centre.output;
    }
    // Left appears in neither section, by identity or by name. The size must then be the default
    // 1.0, not the 0.5 or 0.8 that the file gives to others.
    const CtlResult left = RunVorixctl("correction Left " + file);
    ASSERT_EQ(left.exitCode, 0) << left.output;
    EXPECT_TRUE(Contains(left.output, "none: the device keeps the defaults")) << left.output;
    EXPECT_TRUE(Contains(left.output, "geo_size_x=1.000000")) << left.output;
    // A settings file that does not exist ends with status 2, like a bad argument, although the
    // device itself is present.
    const CtlResult missing = RunVorixctl("correction Left " + file + ".missing");
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
    EXPECT_TRUE(Contains(missing.output, "no settings file")) << missing.output;
}

TEST_F(VorixctlWithSimulator, HelpNamesEveryCommandAndTheExitStatuses) {
    const CtlResult help = RunVorixctl("--help");
    ASSERT_EQ(help.exitCode, 0);
    for (const char* part :
         {"list", "info", "blank", "point", "mode", "dmx", "test-pattern", "monitor",
          "4 device busy", "5 the device did not answer", "6 the device answered"}) {
        EXPECT_TRUE(Contains(help.output, part)) << part;
    }
    const CtlResult mode = RunVorixctl("mode --help");
    ASSERT_EQ(mode.exitCode, 0);
    EXPECT_TRUE(Contains(mode.output, "ilda-transmitter")) << mode.output;
}

// A vorix-devsim child serving the devices given as --device specifications.
class VorixctlWithDevices : public ::testing::Test {
  protected:
    // Each entry is one complete device specification and gets a --device switch of its own. A
    // second call starts the new child before the assignment destroys the old one, so a test that
    // reuses addresses has to reset simulator_ first.
    void Serve(const std::vector<std::string>& devices) {
        std::vector<std::string> arguments{VORIX_DEVSIM_PATH};
        for (const std::string& device : devices) {
            arguments.push_back("--device");
            arguments.push_back(device);
        }
        simulator_ = std::make_unique<ChildProcess>(arguments);
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }
    std::unique_ptr<ChildProcess> simulator_;
};

// Listing opens the short-answer device for its details; the old firmware opened next into the
// same slot must not inherit its 32-byte reply header.
TEST_F(VorixctlWithDevices, OldFirmwareOpensAfterADeviceWithLongerReplyHeaders) {
    const std::string shortAnswer =
        "address=127.0.0.2,answer=short,identity=7C7D0000:00000000:00000001";
    const std::string oldFirmware =
        "address=127.0.0.3,name=OldFw,hardware-kind=1,app-date=2012010101,boot-date=2012031000,"
        "identity=7C7D0000:00000000:00000002";
    // Both orders are run so that the result cannot depend on which device the simulator was given
    // first.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "old firmware given first" : "short answer given first");
        Serve(swapped ? std::vector<std::string>{oldFirmware, shortAnswer}
                      : std::vector<std::string>{shortAnswer, oldFirmware});
        const CtlResult info = RunVorixctl("info OldFw --json");
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_TRUE(Contains(info.output, "\"application_date\": 2012010101")) << info.output;
        // The next round uses the same two addresses, so this child has to be gone before Serve
        // starts another.
        simulator_.reset();
    }
}

TEST_F(VorixctlWithDevices, OpenWithoutConfirmedNetworkModeSaysSo) {
    Serve(
        {"address=127.0.0.2,name=Mute,unanswered-command=18,identity=7C7D0000:00000000:00000003"});
    // The device can be found by its name, so the failure comes from opening it. The expected
    // status is 6, which the help text introduces with "the device answered", and not 5 for a
    // device that stayed silent.
    const CtlResult info = RunVorixctl("info Mute");
    EXPECT_EQ(info.exitCode, 6) << info.output;
    EXPECT_TRUE(Contains(info.output, "did not confirm network mode")) << info.output;
}

TEST_F(VorixctlWithDevices, ModeIsRefusedWhileTheBootLoaderRuns) {
    Serve({"address=127.0.0.2,name=Boot,firmware=boot-loader,identity=7C7D0000:00000000:00000004"});
    const CtlResult mode = RunVorixctl("mode Boot dmx");
    EXPECT_EQ(mode.exitCode, 1) << mode.output;
    EXPECT_TRUE(Contains(mode.output, "runs its boot loader")) << mode.output;
}

TEST_F(VorixctlWithDevices, MonitorWatchesWhatListShowsAndTheRestWithAll) {
    // Expert is given no busy flags; it is its state that keeps it out of the default list and
    // therefore out of the default monitor run.
    Serve({"address=127.0.0.2,name=Shown,identity=7C7D0000:00000000:00000005",
           "address=127.0.0.3,name=Expert,state=expert,identity=7C7D0000:00000000:00000006"});
    const CtlResult listed = RunVorixctl("monitor --seconds 1");
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_TRUE(Contains(listed.output, "Shown")) << listed.output;
    EXPECT_FALSE(Contains(listed.output, "Expert")) << listed.output;
    // Shows that Expert was left out from the start, rather than tried and then reported as a
    // failure.
    EXPECT_FALSE(Contains(listed.output, "could not be opened")) << listed.output;

    const CtlResult all = RunVorixctl("monitor --seconds 1 --all");
    EXPECT_EQ(all.exitCode, 0) << all.output;
    EXPECT_TRUE(Contains(all.output, "Shown")) << all.output;
    EXPECT_TRUE(Contains(all.output, "Expert")) << all.output;
}

// Simulated devices served by this process, inspected after vorixctl has ended.
class VorixctlWithHost : public ::testing::Test {
  protected:
    void SetUp() override {
        devsim::SimDeviceConfig left = devsim::DefaultDeviceConfig(1);
        left.name = "Left";
        left.identity = {0x7C7C0000u, 0, 0x11};
        left.address = inet_addr("127.0.0.2");
        devsim::SimDeviceConfig centre = devsim::DefaultDeviceConfig(2);
        centre.name = "Centre";
        centre.identity = {0x7C7C0000u, 0, 0x12};
        centre.address = inet_addr("127.0.0.3");
        // The order given here fixes the indexes used by the tests: 0 is Left and 1 is Centre.
        host_ =
            std::make_unique<devsim::SimHost>(std::vector<devsim::SimDeviceConfig>{left, centre});
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
    }
    // Stops the host; the devices can be read without a race from then on.
    devsim::SimDevice& Stopped(size_t index) {
        host_->Stop();
        return host_->stoppedDevice(index);
    }
    // A point counts as dark only if its three colours and its three extra channels are all zero.
    // The coordinates are ignored, since the beam may rest anywhere while it is off.
    static bool AllDark(const std::vector<LaserPoint>& points) {
        for (const LaserPoint& p : points) {
            if (p.red != 0 || p.green != 0 || p.blue != 0 || p.channel[0] != 0 ||
                p.channel[1] != 0 || p.channel[2] != 0) {
                return false;
            }
        }
        // No points at all counts as a failure; otherwise a device that never played a frame would
        // pass as properly blanked.
        return !points.empty();
    }

    std::unique_ptr<devsim::SimHost> host_;
};

TEST_F(VorixctlWithHost, DmxValuesReachTheDevice) {
    const CtlResult dmx = RunVorixctl("dmx Left 1=255 512=7 100=1");
    ASSERT_EQ(dmx.exitCode, 0) << dmx.output;
    // The array is indexed by DMX channel number, so 1=255 must arrive at output[1], and index 0
    // belongs to no channel and stays 0. Every slot is compared, which also catches values written
    // next to the intended channel.
    const auto& output = Stopped(0).dmx().output();
    for (size_t i = 0; i < output.size(); ++i) {
        const uint8_t expected = i == 1 ? 255 : i == 512 ? 7 : i == 100 ? 1 : 0;
        ASSERT_EQ(output[i], expected) << "channel " << i;
    }
}

TEST_F(VorixctlWithHost, ModeSwitchReportsTheNewState) {
    // All four runs address the same device, so each one starts from the mode that the run before
    // left behind. Network has to stay last, because the check after the loop expects state 1.
    const std::pair<const char*, uint8_t> cases[] = {
        {"dmx", 2}, {"sound-to-light", 3}, {"demo", 6}, {"network", 1}};
    for (const auto& [mode, state] : cases) {
        SCOPED_TRACE(mode);
        const CtlResult result = RunVorixctl(std::string("mode Centre ") + mode);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(Contains(result.output, std::string("reports state ") + mode)) << result.output;
    }
    EXPECT_EQ(Stopped(1).control().deviceState(), 1);
}

// The device is not handed back to its DIP switches when vorixctl closes it.
TEST_F(VorixctlWithHost, ModeDmxLeavesTheDeviceInDmx) {
    const CtlResult result = RunVorixctl("mode Centre dmx");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The state is read only after vorixctl has exited, so it also covers whatever the program
    // does while closing the device.
    EXPECT_EQ(Stopped(1).control().deviceState(), 2);
}

// The output commands show something, then end with dark output.
TEST_F(VorixctlWithHost, TestPatternRunsItsTimeThenBlanksEveryDevice) {
    const CtlResult result = RunVorixctl("test-pattern Left Centre --seconds 1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (size_t i = 0; i < 2; ++i) {
        // Only a lower bound is checked, since the number of buffers sent in one second depends on
        // timing. It proves that a pattern was really played, which the dark last frame alone
        // could not show.
        EXPECT_GE(host_->device(i).counters().completeBuffers, 10u) << i;
    }
    // One stop serves both devices; the frames are read only after it, while the counters above
    // were read with the host still running.
    host_->Stop();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(AllDark(host_->stoppedDevice(i).player().LastPlayedFrame().points)) << i;
    }
}

TEST_F(VorixctlWithHost, PointIsShownThenBlanked) {
    // The numbers are X, Y, red, green and blue: a green point at 32768, the middle of the 16-bit
    // range, on both axes.
    const CtlResult result = RunVorixctl("point Left 32768 32768 0 65535 0 --seconds 0.5");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Open blank, the point, the final blank.
    EXPECT_GE(host_->device(0).counters().completeBuffers, 3u);
    EXPECT_TRUE(AllDark(Stopped(0).player().LastPlayedFrame().points));
}

TEST_F(VorixctlWithHost, StopSignalBlanksBeforeExit) {
    // One device each: a simulated device plays a later session's buffers only once their
    // identifiers pass the earlier session's.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"test-pattern", {"Left"}},
        {"point", {"Centre", "32768", "32768", "65535", "0", "0"}},
    };
    for (const auto& [command, rest] : cases) {
        SCOPED_TRACE(command);
        // RunVorixctl returns only once the program has ended, so this test starts it directly and
        // passes the loopback setting through env. Since env replaces itself with the program it
        // starts, the signal sent to the child reaches vorixctl itself. No --seconds is given, and
        // the test relies on the signal to end the run.
        std::vector<std::string> arguments{"env", kLoopbackOnly, VORIX_CTL_PATH, command};
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        ChildProcess ctl(arguments);
        // The signal must not come before the output is running, or there would be nothing to
        // blank and the test would prove little.
        ASSERT_TRUE(ctl.WaitForOutput("Ctrl-C stops")) << ctl.printed();
        ctl.Stop();  // SIGTERM; killed only if it does not end within a second
        // Here the text failing to appear is the good result: vorixctl must not complain that the
        // closing blank went unconfirmed.
        EXPECT_FALSE(ctl.WaitForOutput("did not confirm", 200)) << ctl.printed();
    }
    host_->Stop();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(AllDark(host_->stoppedDevice(i).player().LastPlayedFrame().points)) << i;
    }
}

}  // namespace
}  // namespace vorix
