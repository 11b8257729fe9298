// vorixctl artnet: finds Art-Net senders, records their universes into a .vap file and plays
// such a file back, with the window's receiver and player; a device's DMX input can be recorded
// too. The receiver binds the address of
// VORIXNET_ARTNET_INTERFACE or [Global] ArtNet_Interface of VorixNET.ini (any without them).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "artnet/ArtNetPlayer.h"
#include "artnet/ArtNetReceiver.h"
#include "artnet/DmxSource.h"
#include "artnet/RecorderTexts.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NetInterfaces.h"
#include "platform/SettingsLocation.h"
#include "vorixctl/Arguments.h"
#include "vorixctl/Commands.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"

namespace vorix::ctl {
namespace {

constexpr uint32_t kDefaultScanMs = 3000;
constexpr uint32_t kDefaultRecordMs = 10000;
// The longest sleep between two looks at the end condition in RunFor. It also limits how often
// FindSender takes a snapshot of the senders.
constexpr uint32_t kStepMs = 50;

// Filled by ParseArtNetOptions. An absent durationMs lets each subcommand apply its own default,
// and a destination of 0 means that none was given.
struct ArtNetOptions {
    std::string sub;
    std::string file;
    std::vector<uint16_t> universes;
    std::optional<uint32_t> durationMs;
    uint32_t destination = 0;
    bool json = false;
    bool pollReply = true;
    std::string dmxDevice;  // --dmx-input: the device whose DMX input is recorded too
};

// A parser of its own, since --universe takes a run of values. Options may stand before or after
// the subcommand and FILE. Repeating --seconds, --dest or --dmx-input keeps the last value, while
// repeated --universe options add up.
bool ParseArtNetOptions(const CommandArgs& arguments, ArtNetOptions& out, std::string& error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Options with a value are matched only when another word follows. Standing last, they
        // fall through to the unknown-option branch.
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--json") {
            out.json = true;
        } else if (a == "--no-poll-reply") {
            out.pollReply = false;
        } else if (a == "--seconds" && hasValue) {
            out.durationMs = ParseSeconds(arguments[++i]);
            if (!out.durationMs) {
                error = "bad --seconds value";
                return false;
            }
        } else if (a == "--universe" && hasValue) {
            // Port-addresses follow until the next option.
            while (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
                // Takes every word up to the next one starting with "--": "--universe 1 2
                // --seconds 5" yields 1 and 2. A FILE directly after the numbers would be read as
                // a universe and refused, so it goes before --universe or after another option.
                // The limit is the 15-bit range of an Art-Net port-address, which makes the cast
                // to uint16_t lossless.
                const auto universe = ParseUnsigned(arguments[++i], 0x7FFF);
                if (!universe) {
                    error = "a universe is a port-address 0..32767";
                    return false;
                }
                out.universes.push_back(static_cast<uint16_t>(*universe));
            }
        } else if (a == "--dmx-input" && hasValue) {
            out.dmxDevice = arguments[++i];
        } else if (a == "--dest" && hasValue) {
            const auto address = ParseIpv4(arguments[++i]);
            if (!address) {
                error = "--dest takes an IPv4 address";
                return false;
            }
            out.destination = *address;
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return false;
        } else if (out.sub.empty()) {
            out.sub = a;
        } else if (out.file.empty()) {
            out.file = a;
        } else {
            error = "too many arguments";
            return false;
        }
    }
    // Checked after the loop because the words may come in any order. An empty sub, when no
    // subcommand was given, is refused here as well.
    if (out.sub != "scan" && out.sub != "record" && out.sub != "play") {
        error = "scan, record or play expected";
        return false;
    }
    if (out.sub != "scan" && out.file.empty()) {
        error = "FILE expected";
        return false;
    }
    // Either source is enough for a recording, and both may be given together.
    if (out.sub == "record" && out.universes.empty() && out.dmxDevice.empty()) {
        error = "record needs --universe N... or --dmx-input DEVICE";
        return false;
    }
    return true;
}

uint32_t BindAddress() {
    // The settings are read again at each call. Scanning, recording and playing all take their
    // address from here, so they use the same interface setting.
    return artnet::ArtNetBindAddress(
        IniFile(UsableSettingsFile("VorixNET.ini")).ReadString("Global", "ArtNet_Interface"));
}

// Runs until durationMs passed or a stop was asked for; done may end it earlier.
template <typename Done>
void RunFor(uint32_t durationMs, Done done) {
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32. Comparing against start + durationMs would break there.
    const uint32_t start = MilliTime();
    // done is asked before the first sleep, so a condition that already holds ends the wait at
    // once, and a duration of 0 does not wait at all.
    while (MilliTime() - start < durationMs && !done()) {
        // A stop request only ends the wait. The callers then carry on as after a timeout: they
        // stop the receiver or player and print what was reached.
        if (!SleepUnlessStopped(kStepMs)) {
            return;
        }
    }
}

void PrintSenders(const std::vector<artnet::SenderEntry>& found, bool json) {
    if (json) {
        std::printf("{\"senders\":[");
        for (size_t i = 0; i < found.size(); ++i) {
            std::printf("%s{\"address\":\"%s\",\"universes\":[", i ? "," : "",
                        FormatIpv4(found[i].address).c_str());
            for (size_t u = 0; u < found[i].universes.size(); ++u) {
                std::printf("%s%u", u ? "," : "", found[i].universes[u]);
            }
            std::printf("]}");
        }
        std::printf("]}\n");
        return;
    }
    std::printf("%s\n", artnet::SendersFoundText(static_cast<int>(found.size())).c_str());
    for (size_t i = 0; i < found.size(); ++i) {
        // Senders are numbered from 1 in the text, while the table index starts at 0.
        std::printf("%s universes",
                    artnet::SenderItemText(static_cast<int>(i) + 1, found[i].address).c_str());
        for (uint16_t universe : found[i].universes) {
            std::printf(" %u", universe);
        }
        std::printf("\n");
    }
}

int Scan(const ArtNetOptions& options) {
    artnet::ArtNetReceiver receiver;
    receiver.SetPollReply(options.pollReply);
    if (receiver.StartScan(BindAddress()) != artnet::StartResult::Started) {
        std::fprintf(stderr, "vorixctl artnet: %s\n", artnet::kCannotBindText);
        return kExitFailed;
    }
    // A scan has no early end condition; it listens for the whole time unless stopped, because
    // further senders may still appear.
    RunFor(options.durationMs.value_or(kDefaultScanMs), [] { return false; });
    receiver.Stop();
    PrintSenders(receiver.senders().Snapshot(), options.json);
    return kExitOk;
}

// The first sender seen that sends one of the wanted universes, and which of its universes
// are wanted; -1 when none was seen.
int ChooseSender(const std::vector<artnet::SenderEntry>& found, const std::vector<uint16_t>& wanted,
                 std::vector<bool>& checked) {
    // The order of found decides, not the number of matches. With 1 and 5 wanted, a sender of 0, 1
    // and 2 is chosen with checked set to false, true, false, even if a later sender offers both.
    for (size_t i = 0; i < found.size(); ++i) {
        // Reset for each sender, so on return checked belongs to the chosen one and runs parallel
        // to its universes.
        checked.assign(found[i].universes.size(), false);
        bool any = false;
        for (size_t u = 0; u < found[i].universes.size(); ++u) {
            for (uint16_t w : wanted) {
                if (found[i].universes[u] == w) {
                    checked[u] = true;
                    any = true;
                }
            }
        }
        if (any) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Finds the first sender of the wanted universes and selects them in the receiver's table;
// its address, or 0 after printing why none was found.
uint32_t FindSender(artnet::ArtNetReceiver& receiver, const ArtNetOptions& options,
                    uint32_t totalMs) {
    if (receiver.StartScan(BindAddress()) != artnet::StartResult::Started) {
        std::fprintf(stderr, "vorixctl artnet: %s\n", artnet::kCannotBindText);
        return 0;
    }
    std::vector<bool> checked;
    int sender = -1;
    // Each step looks at a fresh snapshot and stops at the first match. sender and checked are
    // filled together through the reference capture, so they always describe the same snapshot.
    RunFor(totalMs, [&] {
        sender = ChooseSender(receiver.senders().Snapshot(), options.universes, checked);
        return sender >= 0;
    });
    receiver.Stop();
    // Also reached when the user stops the search before a sender was seen.
    if (sender < 0) {
        std::fprintf(stderr, "vorixctl artnet: no sender of the universes was seen\n");
        return 0;
    }
    // The index comes from a snapshot taken before Stop, so this relies on the table keeping its
    // senders in place until here.
    receiver.senders().Select(sender, checked);
    return receiver.senders().Snapshot()[static_cast<size_t>(sender)].address;
}

int Record(const ArtNetOptions& options) {
    const uint32_t total = options.durationMs.value_or(kDefaultRecordMs);
    // Taken before the device is opened and the sender searched for, because both count towards
    // the requested time.
    const uint32_t start = MilliTime();
    // The device whose DMX input goes into the file too, under its DataSet's universe; it stays
    // open (and its input arriving) until the recording ends.
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    if (!options.dmxDevice.empty()) {
        const int status = OpenNamedDevices({{options.dmxDevice}, false, 0}, opened);
        if (status != kExitOk) {
            return status;
        }
    }
    // Declared after opened, so it is destroyed first; the device is still open while the receiver
    // and its DMX source go away.
    artnet::ArtNetReceiver receiver;
    receiver.SetPollReply(options.pollReply);
    artnet::RecordingSetup setup;
    // First find a sender of the wanted universes, then record from it on the same port.
    if (!options.universes.empty()) {
        // The search may use up to the whole recording time. With only --dmx-input it is skipped
        // and setup.sender keeps its default.
        setup.sender = FindSender(receiver, options, total);
        if (setup.sender == 0) {
            return kExitFailed;
        }
    }
    setup.path = options.file;
    setup.destination = options.destination;
    if (!opened.empty()) {
        // Works on the handle of the device that opened owns, so opened must not be emptied while
        // the receiver records.
        setup.dmx = std::make_unique<artnet::DeviceDmxSource>(opened[0]->handle());
    }
    // setup is handed over by move, since it owns the DMX source, and must not be used afterwards.
    // A file that cannot be written and a port that cannot be bound get different texts.
    switch (receiver.StartRecording(BindAddress(), std::move(setup))) {
        case artnet::StartResult::Started:
            break;
        case artnet::StartResult::FileFailed:
            std::fprintf(stderr, "vorixctl artnet: %s\n", artnet::kCannotWriteText);
            return kExitFailed;
        case artnet::StartResult::BindFailed:
            std::fprintf(stderr, "vorixctl artnet: %s\n", artnet::kCannotBindText);
            return kExitFailed;
    }
    // Only the rest of the time is recorded: with 10000 ms asked for and 3000 used so far, 7000
    // remain. The comparison below is needed because an unsigned total - used would wrap to a huge
    // wait.
    const uint32_t used = MilliTime() - start;
    RunFor(total > used ? total - used : 0, [] { return false; });
    receiver.Stop();
    const uint32_t errors = receiver.writeErrors();
    if (options.json) {
        std::printf("{\"packets\":%u,\"bytes\":%llu,\"writeErrors\":%u}\n", receiver.packets(),
                    static_cast<unsigned long long>(receiver.bytes()), errors);
    } else {
        std::printf(
            "%s\n",
            artnet::RecorderStatusText(receiver.packets(), receiver.bytes(), errors).c_str());
    }
    // Write errors make the command fail even though the counters were printed.
    return errors == 0 ? kExitOk : kExitFailed;
}

int Play(const ArtNetOptions& options) {
    const artnet::VapSummary summary = artnet::SummarizeVap(options.file);
    // The file is examined before a player exists. The two faults share a status but not a text:
    // unreadable, or readable without a valid header.
    if (!summary.opened || !summary.headerValid) {
        std::fprintf(stderr, "vorixctl artnet: %s\n",
                     summary.opened ? artnet::kNotARecordingText : artnet::kCannotReadText);
        return kExitFailed;
    }
    // Refused before anything is sent. One record without a destination is enough to require
    // --dest.
    if (summary.withoutDestination > 0 && options.destination == 0) {
        std::fprintf(stderr, "vorixctl artnet: the recording names no destination: use --dest\n");
        return kExitUsage;
    }
    // A cut file is still played. The warning goes to stderr, which leaves stdout to the result
    // line or the JSON object.
    if (summary.cut) {
        std::fprintf(stderr, "vorixctl artnet: %s\n", artnet::CutFileText(summary.records).c_str());
    }
    artnet::ArtNetPlayer player;
    if (!player.Start(options.file, options.destination, BindAddress())) {
        std::fprintf(stderr, "vorixctl artnet: %s\n", artnet::kCannotReadText);
        return kExitFailed;
    }
    // Without --seconds the limit is about 49.7 days, so in practice the end of the file or a stop
    // request ends the wait.
    RunFor(options.durationMs.value_or(0xFFFFFFFFu),
           [&] { return player.state() == artnet::PlayState::Finished; });
    // Smaller than the number of records when the time ran out or a stop came first; the exit
    // status is kExitOk in either case.
    const uint32_t sent = player.sent();
    player.Stop();
    if (options.json) {
        std::printf("{\"records\":%u,\"sent\":%u,\"cut\":%s}\n", summary.records, sent,
                    summary.cut ? "true" : "false");
    } else {
        std::printf("%u of %u records sent\n", sent, summary.records);
    }
    return kExitOk;
}

}  // namespace

int RunArtNet(const CommandArgs& arguments) {
    ArtNetOptions options;
    std::string error;
    if (!ParseArtNetOptions(arguments, options, error)) {
        return UsageError("artnet", error);
    }
    // Installed before any subcommand starts, since the waits in RunFor depend on a stop request
    // being noticed.
    InstallStopHandler();
    if (options.sub == "scan") {
        return Scan(options);
    }
    // ParseArtNetOptions let only three names through, so what is neither scan nor record is play.
    // A new subcommand needs a branch here as well as in that check.
    return options.sub == "record" ? Record(options) : Play(options);
}

}  // namespace vorix::ctl
