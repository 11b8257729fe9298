// vorixctl show: plays a frame show (a show file or one ILDA or .VXS file) headless with the
// window's player library, on the listed devices or those named with --device, and blanks them
// when it ends (also on Ctrl-C). vorixctl ilda: what an ILDA file holds.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/FrameOutputPort.h"
#include "content/FrameShowPlayer.h"
#include "content/IldaReader.h"
#include "devicelink/DeviceTable.h"
#include "platform/AudioPlayer.h"
#include "platform/Clock.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceChoice.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/DiscoveredDevices.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"

namespace vorix::ctl {
namespace {

using content::FrameShowPlayer;
using content::PlayerMessage;

// The wait between two player ticks. The end of the show, a restart and the --seconds limit are
// noticed only at a tick, so each can be acted on up to about one step late.
constexpr uint32_t kTickMs = 100;
constexpr double kFramesPerSecond = 25.0;  // the window's slider at start

// Takes "--device D" (repeatable) and "--loop" out of arguments; the rest go to the common
// parser.
bool TakeShowOptions(CommandArgs& arguments, std::vector<std::string>& devices, bool& loop,
                     std::string& error) {
    // The options are taken out into a new list, and arguments is replaced only after the loop,
    // because argument refers into it while the loop runs. On an error arguments stays as it was.
    CommandArgs rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--loop") {
            loop = true;
        } else if (argument == "--device") {
            if (i + 1 >= arguments.size()) {
                error = "--device needs a device";
                return false;
            }
            // Steps over the value as well, so the word after --device is taken as the device
            // whatever it looks like, even "--loop".
            devices.push_back(arguments[++i]);
        } else if (argument.rfind("--device=", 0) == 0) {
            // The prefix "--device=" is 9 characters, so "--device=2" gives "2". "--device=" alone
            // gives an empty text, which ChooseDevice refuses later.
            devices.push_back(argument.substr(9));
        } else {
            rest.push_back(argument);
        }
    }
    arguments = std::move(rest);
    return true;
}

// Messages go to stderr so that the JSON on stdout stays parseable. A message without a caption is
// printed without the separating colon.
void PrintMessages(const char* command, const std::vector<PlayerMessage>& messages) {
    for (const PlayerMessage& m : messages) {
        std::fprintf(stderr, "vorixctl %s: %s%s%s\n", command, m.caption.c_str(),
                     m.caption.empty() ? "" : ": ", m.text.c_str());
    }
}

}  // namespace

// Runs in a fixed order: arguments, choice of devices, opening, loading, ticking, stopping. An
// unknown device or a bad option ends the command before any device is opened.
int RunShow(const CommandArgs& arguments) {
    CommandArgs rest = arguments;
    std::vector<std::string> named;
    bool loop = false;
    std::string error;
    if (!TakeShowOptions(rest, named, loop, error)) {
        return UsageError("show", error);
    }
    CommandArguments parsed;
    // Exactly one positional argument is accepted, the show; positional[0] is used below without a
    // further check.
    if (!ParseOrReport("show", rest, {.json = true, .force = true, .seconds = true}, 1, 1,
                       parsed)) {
        return kExitUsage;
    }
    // Must outlive chosen, which holds pointers into this vector; it is const, so they are not
    // moved by a later change.
    const std::vector<DiscoveredDevice> discovered = DiscoverDevices();
    std::vector<const DiscoveredDevice*> chosen;
    if (named.empty()) {
        for (const DiscoveredDevice& device : discovered) {
            if (device.listedByDefault) {
                chosen.push_back(&device);
            }
        }
    } else {
        // The order of the --device options is kept, since it decides which projector plays on
        // which device.
        for (const std::string& text : named) {
            const DeviceChoice choice = ChooseDevice(discovered, text);
            if (choice.index < 0) {
                std::fprintf(stderr, "vorixctl show: %s\n", choice.error.c_str());
                return kExitUnknownDevice;
            }
            chosen.push_back(&discovered[static_cast<size_t>(choice.index)]);
        }
    }
    // Owns the opened devices until the function returns. It is declared before the player, as are
    // audioPlayer and output, so all of them are destroyed after the player that works with them.
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    std::vector<DeviceHandle> devices;
    for (const DiscoveredDevice* device : chosen) {
        std::unique_ptr<OpenedDevice> one;
        if (OpenDiscoveredDevice(*device, parsed.force, 0, one) != kExitOk) {
            // A zero handle keeps the place of a device that did not open, so the later projectors
            // do not move up. With three devices of which the second fails, the list is {first, 0,
            // third} and projector 3 stays on the third.
            devices.push_back(0);  // said why; its projector does not play
            continue;
        }
        devices.push_back(one->handle());
        opened.push_back(std::move(one));
    }

    AudioPlayer audioPlayer;
    content::DeviceLinkFrameOutput output;
    FrameShowPlayer player(
        devices, output,
        [&audioPlayer](std::string_view command, std::string* reply) {
            return audioPlayer.Send(command, reply);
        },
        SystemClock());
    player.LoadShow(parsed.positional[0], kFramesPerSecond);
    // Taken before the length test, so that what went wrong while loading is printed ahead of
    // "nothing to play".
    PrintMessages("show", player.TakeMessages());
    // Leaves before PlayPause, so there is no playback to stop on this path.
    if (player.totalLengthMs() == 0) {
        std::fprintf(stderr, "vorixctl show: nothing to play in %s\n",
                     parsed.positional[0].c_str());
        return kExitFailed;
    }
    if (!parsed.json) {
        std::printf("%s\n", player.LoadSummary().c_str());
    }
    player.PlayPause();
    // Taken after opening and loading, so --seconds counts playing time and not the time spent
    // preparing.
    const uint32_t start = MilliTime();
    // 0 stands for no limit, in which case only the end of the show or a stop signal ends the
    // loop.
    const uint32_t duration = parsed.durationMs.value_or(0);
    int loops = 0;
    // A stop signal only makes this return false. Control then goes on to StopShow and the closing
    // report, just as after a normal end.
    while (SleepUnlessStopped(kTickMs)) {
        const content::PlayerTickOutcome outcome = player.PlayerTick(loop);
        PrintMessages("show", player.TakeMessages());
        // Counts restarts and not passes: a show that plays through twice and is stopped in its
        // third pass gives 2.
        loops += outcome == content::PlayerTickOutcome::kLooped ? 1 : 0;
        if (outcome == content::PlayerTickOutcome::kEnded) {
            break;
        }
        // Tested after the tick, so a limit of 250 ms is met at the third tick, about 300 ms after
        // the start.
        if (duration != 0 && MilliTime() - start >= duration) {
            break;
        }
    }
    // Read before StopShow, so the figure is the place where play ended, whatever stopping does to
    // the position.
    const long long playedMs = player.positionMs();
    player.StopShow();  // every device it lit ends dark
    const long long total = player.totalLengthMs();
    if (parsed.json) {
        // The frames figure is that of the first track alone, also when the show has several
        // projectors.
        std::printf(
            "{\"show\": \"%s\", \"projectors\": %d, \"devices\": %zu, \"frames\": %d, "
            "\"length_ms\": %lld, \"audio_ms\": %lld, \"played_ms\": %lld, \"loops\": %d}\n",
            JsonEscaped(parsed.positional[0]).c_str(), player.projectors(), devices.size(),
            player.track(0).frameCount(), total, static_cast<long long>(player.audioLengthMs()),
            playedMs, loops);
    } else {
        std::printf("played %lld ms of %lld ms, %d loop(s)\n", playedMs, total, loops);
    }
    return kExitOk;
}

// Needs no device: the file is read into a timeline of its own and only the counts are reported.
int RunIlda(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("ilda", arguments, {.json = true}, 1, 1, parsed)) {
        return kExitUsage;
    }
    const std::string& path = parsed.positional[0];
    // As the show player reads it: table B, at most 5,000 points a frame.
    content::ShowTimeline track;
    // Reading fills two results: the report holds the counts and problems, the track holds the
    // coded frames whose size is printed below.
    const content::IldaReport report = content::ReadIlda(track, path);
    if (!report.opened) {
        std::fprintf(stderr, "vorixctl ilda: cannot open %s\n", path.c_str());
        return kExitFailed;
    }
    const auto& h = report.headers;
    if (parsed.json) {
        // Opens the object and the problems array. The loop adds the entries and the last printf
        // closes both, so nothing else may go to stdout in between.
        std::printf(
            "{\"file\": \"%s\", \"formats\": {\"0\": %d, \"1\": %d, \"2\": %d, \"3\": %d, "
            "\"4\": %d, \"5\": %d}, \"frames\": %d, \"points\": %lld, \"palettes\": %d, "
            "\"true_colour_tables\": %d, \"coded_bytes\": %zu, \"problems\": [",
            JsonEscaped(path).c_str(), h[0], h[1], h[2], h[3], h[4], h[5], report.frames,
            static_cast<long long>(report.points), report.palettes, report.trueColourTables,
            track.memory.size());
        for (size_t i = 0; i < report.messages.size(); ++i) {
            // The separator goes in front of each entry but the first, so two problems print as
            // "a", "b" and none leaves an empty array.
            std::printf("%s\"%s\"", i == 0 ? "" : ", ", JsonEscaped(report.messages[i]).c_str());
        }
        std::printf("]}\n");
    } else {
        std::printf("%s\n", path.c_str());
        std::printf("headers by format: 0: %d, 1: %d, 2: %d, 3: %d, 4: %d, 5: %d\n", h[0], h[1],
                    h[2], h[3], h[4], h[5]);
        std::printf("frames %d, points %lld, palettes %d, true-colour tables %d\n", report.frames,
                    static_cast<long long>(report.points), report.palettes,
                    report.trueColourTables);
        std::printf("coded for a show: %d frames in %zu bytes\n", track.frameCount(),
                    track.memory.size());
        for (const std::string& message : report.messages) {
            std::printf("problem: %s\n", message.c_str());
        }
    }
    // One problem is enough for a failing status, even though the figures of what was read have
    // been printed.
    return report.messages.empty() ? kExitOk : kExitFailed;
}

}  // namespace vorix::ctl
