// vorixctl settings against a vorix-devsim child that keeps its flash in a file: values set
// are stored with the Settings page's limits and survive a power cycle; a backup restored
// after changes leaves no difference; damaged, foreign or unreadable backups and bad command
// lines are refused with the flash untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"

namespace vorix::testing {
namespace {

// Given to the simulator and used by every command, so the two always mean the same device. The
// backup text is checked for it as well.
constexpr const char* kIdentity = "7C7E0000:00000000:00000005";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A missing file reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The temporary stream is flushed and closed at the end of the statement, so a command started
// next sees the complete text.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text with the line of KEY replaced by KEY=VALUE.
std::string WithLine(std::string text, const std::string& key, const std::string& value) {
    // The leading newline makes the key match only at the start of a line, so a longer key that
    // ends in the same letters is not hit. The key must be present and not on the very first line.
    // In "\nab=1\n" at is 0 and end is 5, so the four characters "ab=1" are replaced and both
    // newlines stay.
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, key + "=" + value);
}

class VorixctlSettings : public ::testing::Test {
  protected:
    // Each call uses the same flash file, so a second call acts as switching the device on again
    // with its stored settings. The extra keys follow the path directly and must start with a
    // comma.
    void Serve(const std::string& extra = "") {
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            std::string("address=127.0.0.2,name=Setty,identity=") + kIdentity +
                ",restart-silence=200,flash-file=" + flashFile_ + extra});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }
    // vorixctl settings on the device, named by identity (a set may rename it).
    CtlResult Settings(const std::string& arguments) {
        return RunVorixctl(std::string("settings ") + kIdentity + " " + arguments,
                           {.errorsFile = (folder_.path() / "stderr.txt").string()});
    }
    std::string File(const char* name) const { return (folder_.path() / name).string(); }

    ScratchFolder folder_{"vorix-ctl-settings"};
    // Calls File, which uses folder_, so folder_ has to be declared before this member.
    std::string flashFile_ = File("flash.bin");
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(VorixctlSettings, SetStoresWithThePageLimitsAndSurvivesAPowerCycle) {
    Serve();
    const CtlResult before = Settings("get number_of_writes");
    ASSERT_EQ(before.exitCode, 0) << before.errors;
    // Takes the number behind the equals sign; stoi stops at the newline. The later expectation is
    // relative to this count, so the test does not depend on where a new device starts.
    const int writes = std::stoi(before.output.substr(before.output.find('=') + 1));

    // Mixes values that are stored as given with two that are out of range: those are replaced
    // with a message, and the command still succeeds. The spelling may change as well: autoip
    // comes back as AutoIP, and on as true. The quotes keep the value with a space together as one
    // argument.
    const CtlResult set = Settings(
        "set artnet_universe=70000 expert_dmx_address=512 user_string2=Front "
        "expert_mode=autoip dj_mode=on stripe_length=6 ip_address=198.18.0.9 "
        "dmx_out_source='ArtNet Player' --json");
    ASSERT_EQ(set.exitCode, 0) << set.errors;
    EXPECT_TRUE(Contains(set.errors, "artnet_universe '70000' is out of range; storing '0'"))
        << set.errors;
    EXPECT_TRUE(Contains(set.errors, "stripe_length '6' is out of range; storing '4'"))
        << set.errors;
    EXPECT_TRUE(Contains(set.output, "{\"result\": 0, \"settings\": {\"artnet_universe\": 0, "))
        << set.output;

    // Eight settings changed by one command raise the write counter by one, not by eight.
    const std::string expected =
        "{\"artnet_universe\": 0, \"expert_dmx_address\": 512, \"user_string2\": \"Front\", "
        "\"expert_mode\": \"AutoIP\", \"dj_mode\": true, \"stripe_length\": 4, "
        "\"ip_address\": \"198.18.0.9\", \"dmx_out_source\": \"ArtNet Player\", "
        "\"number_of_writes\": " +
        std::to_string(writes + 1) + "}\n";
    // The keys are asked for in the order of the expected text, since the comparison is of the
    // whole line.
    const std::string keys =
        "get artnet_universe expert_dmx_address user_string2 expert_mode dj_mode stripe_length "
        "ip_address dmx_out_source number_of_writes --json";
    EXPECT_EQ(Settings(keys).output, expected);
    simulator_.reset();  // power off: only the flash file stays
    Serve();
    // The same text again, counter included: neither the reads nor the restart count as a write.
    EXPECT_EQ(Settings(keys).output, expected);
}

TEST_F(VorixctlSettings, RestoredBackupLeavesNoDifference) {
    Serve();
    const std::string backup = File("backup.txt");
    const CtlResult saved = Settings("backup " + backup);
    ASSERT_EQ(saved.exitCode, 0) << saved.errors;
    const std::string text = ReadAll(backup);
    EXPECT_TRUE(Contains(text, std::string("\ndevice_id=") + kIdentity + "\n")) << text;
    EXPECT_TRUE(Contains(text, "\nname=Setty\n")) << text;
    EXPECT_TRUE(Contains(text, "\ntime=20")) << text;
    // Status 0 means no difference; the changed settings below give 8.
    EXPECT_EQ(Settings("diff " + backup).exitCode, 0);

    ASSERT_EQ(Settings("set ws2811_universe=7 player_play_mode=Continuous").exitCode, 0);
    const CtlResult changed = Settings("diff " + backup);
    EXPECT_EQ(changed.exitCode, 8);
    // Only the two settings that were changed appear. The write counter has moved on as well, but
    // it is not listed as a difference.
    EXPECT_EQ(changed.output,
              "ws2811_universe: device=7 backup=0\n"
              "player_play_mode: device=Continuous backup=Single\n");

    const CtlResult restored = Settings("restore " + backup);
    ASSERT_EQ(restored.exitCode, 0) << restored.errors;
    const CtlResult same = Settings("diff " + backup + " --json");
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.output, "[]\n");
    // Restoring counts as one more write: the counter never goes back.
    EXPECT_EQ(Settings("get number_of_writes").output, "number_of_writes=3\n");
    // The device already holds these settings, so the command reports success without writing the
    // flash.
    const CtlResult again = Settings("restore " + backup);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(Contains(again.errors, "Dataset unchanged, no need to flash!")) << again.errors;

    // A key edited in the file is what gets restored.
    WriteAll(backup, WithLine(text, "user_serial2", "S-42"));
    ASSERT_EQ(Settings("restore " + backup).exitCode, 0);
    EXPECT_EQ(Settings("get user_serial2").output, "user_serial2=S-42\n");
    // Compares with the edited file. Without --json an empty difference prints nothing, while the
    // JSON form above prints an empty list.
    EXPECT_EQ(Settings("diff " + backup).output, "");

    // Another device's backup goes in only when forced.
    WriteAll(backup, WithLine(WithLine(text, "device_id", "7C7E0000:00000000:00000099"),
                              "user_serial2", "Other"));
    // The refusal comes from the changed device_id alone, as the edit to user_serial2 is of the
    // kind that was accepted just before. That edit serves to prove that the forced restore really
    // took the file.
    EXPECT_EQ(Settings("restore " + backup).exitCode, 7);
    ASSERT_EQ(Settings("restore " + backup + " --force").exitCode, 0);
    EXPECT_EQ(Settings("get user_serial2").output, "user_serial2=Other\n");
}

// Every case runs on a new device: take a backup, alter it, run the command, then compare the
// flash file with its state before the command. Status 7 marks a backup or device that is refused,
// and 2 a mistake in the command line.
TEST_F(VorixctlSettings, RefusalsLeaveTheFlashUntouched) {
    struct Case {
        const char* name;
        const char* device;                              // extra simulator keys
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        std::string (*backup)(const std::string& text);  // the backup file from a fresh one
        std::string arguments;                           // FILE stands for that file
        int exitCode;
        const char* says;
    };
    const auto same = [](const std::string& text) { return text; };
    const Case cases[] = {
        {"damaged record", "",
         [](const std::string& text) {
             std::string damaged = text;
             // "\nrecord=" has 8 characters, so adding 8 reaches the first character of the record
             // and adding 100 one well inside it. The next line picks a replacement that always
             // differs from what was there, so the damage is certain whatever the record holds.
             const size_t at = damaged.find("\nrecord=") + 8 + 100;
             damaged[at] = damaged[at] == '0' ? '1' : '0';
             return damaged;
         },
         "restore FILE", 7, "fails its checksum"},
        {"damaged record, diff", "",
         [](const std::string& text) {
             std::string damaged = text;
             // A place much further into the record than in the case above, this time with diff,
             // which has to check the record just as restore does.
             const size_t at = damaged.find("\nrecord=") + 8 + 3000;
             damaged[at] = damaged[at] == 'F' ? 'E' : 'F';
             return damaged;
         },
         "diff FILE", 7, "fails its checksum"},
        {"another device's backup", "",
         [](const std::string& text) {
             return WithLine(text, "device_id", "7C7E0000:00000000:00000099");
         },
         "restore FILE", 7, "is a backup of 7C7E0000:00000000:00000099"},
        {"no backup at all", "", [](const std::string&) { return std::string("hello\n"); },
         "restore FILE", 7, "not a settings backup"},
        {"edited write counter", "",
         [](const std::string& text) { return WithLine(text, "number_of_writes", "1000"); },
         "restore FILE", 7, "number_of_writes is shown only"},
        {"missing file", "", same, "restore /nonexistent/backup.txt", 7, "cannot read"},
        {"first-generation hardware", ",hardware-kind=1", same, "set user_string2=x", 7,
         "2 KiB pages"},
        {"unknown key", "", same, "set colour=red", 2, "colour"},
        {"shown-only key", "", same, "set rw_errors=0", 2, "rw_errors is shown only"},
        {"bad value", "", same, "set ip_address=1.2.3.300", 2, "IPv4"},
        {"key twice", "", same, "set netmask=255.0.0.0 netmask=255.255.0.0", 2, "twice"},
        {"unknown action", "", same, "erase", 2, "unknown action 'erase'"},
        {"backup without file", "", same, "backup", 2, "needs one FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.device);
        const std::string file = File("backup.txt");
        ASSERT_EQ(Settings("backup " + file).exitCode, 0);
        // Cases that do not concern the backup use the function that returns the text as it is.
        WriteAll(file, c.backup(ReadAll(file)));
        // Taken after the backup and right before the command under test, so only that command can
        // cause a difference.
        const std::string flash = ReadAll(flashFile_);
        std::string arguments = c.arguments;
        // Arguments without the placeholder, such as the set cases, go through unchanged.
        if (const size_t at = arguments.find("FILE"); at != std::string::npos) {
            arguments.replace(at, 4, file);
        }
        const CtlResult refused = Settings(arguments);
        EXPECT_EQ(refused.exitCode, c.exitCode) << refused.errors;
        EXPECT_TRUE(Contains(refused.errors, c.says)) << refused.errors;
        // The simulator is ended before its flash file is read and removed.
        simulator_.reset();
        EXPECT_TRUE(ReadAll(flashFile_) == flash) << "the flash changed";
        // Without this the next case would start with this device's flash, although it may ask for
        // another kind of hardware.
        std::remove(flashFile_.c_str());
    }
}

}  // namespace
}  // namespace vorix::testing
