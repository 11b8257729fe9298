// vorixctl play: plays a sampler show headless on the listed output devices, with its audio,
// and blanks them when it ends (also on Ctrl-C).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "platform/AudioPlayer.h"
#include "platform/Clock.h"
#include "sampler/Sampler.h"
#include "sampler/ShowPlayer.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/DiscoveredDevices.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"

namespace vorix::ctl {
namespace {

using sampler::LoadedDacShow;

// Opens the discovered devices that are listed by default, gives the output devices among them to
// a ShowPlayer, loads the show file and plays it by calling Tick about every 40 ms. The outputs
// list ties the parts together: it goes to the player before Load, and the print functions use
// positions in it to look up each device's stream. With --info the command stops after loading and
// describes the show; otherwise it plays until the show ends, the time limit passes or a stop
// signal comes, and then stops the player before reporting.
constexpr uint32_t kTickMs = 40;

// Turns the audio load result, which is held as a colour, into words for both print forms. There
// is no default case, so a compiler can warn about a new enumerator; kNormal gives an empty
// string.
const char* ColourName(sampler::AudioLoadColour colour) {
    switch (colour) {
        case sampler::AudioLoadColour::kYellow:
            return "none";
        case sampler::AudioLoadColour::kRed:
            return "cannot open";
        case sampler::AudioLoadColour::kGreen:
            return "loaded";
        case sampler::AudioLoadColour::kNormal:
            break;
    }
    return "";
}

// The slot is looked up at the time of printing and may be gone by then, hence the "?" for a null
// slot.
std::string DeviceLabel(DeviceHandle handle) {
    const DeviceSlot* slot = SlotOf(handle);
    return slot == nullptr
               ? std::string("?")
               : std::string(slot->device.identityText) + " (" + slot->device.nameText + ")";
}

void PrintInfo(const LoadedDacShow& show, const std::vector<DeviceHandle>& outputs) {
    const sampler::ShowWindows& w = show.windows;
    std::printf("show %s\n", show.showFile.c_str());
    std::printf("audio %s: %s, %lld ms, offset %lld ms\n",
                show.audioFile.empty() ? "-" : show.audioFile.c_str(),
                ColourName(show.audio.colour), static_cast<long long>(show.audio.lengthMs),
                static_cast<long long>(show.audioOffsetMs));
    for (const sampler::LoadedStream& stream : show.streams) {
        std::printf("stream %s: %s, %lld ms%s\n", stream.listText.c_str(), stream.laserFile.c_str(),
                    static_cast<long long>(stream.lengthMs), stream.file ? "" : " (not playable)");
    }
    // The windows are printed as half-open: the start belongs to the window, the end does not.
    std::printf("length %lld ms; audio window [%lld, %lld); laser window [%lld, %lld)\n",
                static_cast<long long>(w.showLength), static_cast<long long>(w.audioStart),
                static_cast<long long>(w.audioEnd), static_cast<long long>(w.ildaStart),
                static_cast<long long>(w.ildaEnd));
    // streamMap is read with the same index as outputs, so outputs must be the list that the
    // player was given. Streams count from 0 inside and from 1 in the text, so entry 0 is shown as
    // stream 1.
    for (size_t d = 0; d < outputs.size(); ++d) {
        std::printf("device %s plays stream %d\n", DeviceLabel(outputs[d]).c_str(),
                    show.streamMap[d] + 1);
    }
}

// Serves both --info and a finished run; for --info the caller passes 0 as played time and an
// empty refused list, so the object has the same keys in both cases.
void PrintJson(const LoadedDacShow& show, const std::vector<DeviceHandle>& outputs,
               long long playedMs, const std::vector<DeviceHandle>& refused) {
    const sampler::ShowWindows& w = show.windows;
    std::printf(
        "{\"show\": \"%s\", \"audio\": \"%s\", \"audio_state\": \"%s\", "
        "\"audio_ms\": %lld, \"offset_ms\": %lld, \"length_ms\": %lld, "
        "\"audio_window\": [%lld, %lld], \"laser_window\": [%lld, %lld], \"streams\": [",
        JsonEscaped(show.showFile).c_str(), JsonEscaped(show.audioFile).c_str(),
        ColourName(show.audio.colour), static_cast<long long>(show.audio.lengthMs),
        static_cast<long long>(show.audioOffsetMs), static_cast<long long>(w.showLength),
        static_cast<long long>(w.audioStart), static_cast<long long>(w.audioEnd),
        static_cast<long long>(w.ildaStart), static_cast<long long>(w.ildaEnd));
    for (size_t s = 0; s < show.streams.size(); ++s) {
        const sampler::LoadedStream& stream = show.streams[s];
        // File names and list texts are escaped because a backslash or quote in them would end the
        // JSON string early or change it.
        std::printf(
            "%s{\"text\": \"%s\", \"file\": \"%s\", \"length_ms\": %lld, "
            "\"playable\": %s}",
            s == 0 ? "" : ", ", JsonEscaped(stream.listText).c_str(),
            JsonEscaped(stream.laserFile).c_str(), static_cast<long long>(stream.lengthMs),
            stream.file ? "true" : "false");
    }
    std::printf("], \"devices\": [");
    for (size_t d = 0; d < outputs.size(); ++d) {
        std::printf("%s{\"device\": \"%s\", \"stream\": %d}", d == 0 ? "" : ", ",
                    JsonEscaped(DeviceLabel(outputs[d])).c_str(), show.streamMap[d] + 1);
    }
    std::printf("], \"refused\": [");
    for (size_t r = 0; r < refused.size(); ++r) {
        std::printf("%s\"%s\"", r == 0 ? "" : ", ", JsonEscaped(DeviceLabel(refused[r])).c_str());
    }
    std::printf("], \"played_ms\": %lld}\n", playedMs);
}

}  // namespace

int RunPlay(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("play", arguments,
                       {.json = true, .force = true, .seconds = true, .info = true}, 1, 1,
                       parsed)) {
        return kExitUsage;
    }
    const std::vector<DiscoveredDevice> discovered = DiscoverDevices();
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    std::vector<DeviceHandle> outputs;
    for (const DiscoveredDevice& device : discovered) {
        if (!device.listedByDefault) {
            continue;
        }
        std::unique_ptr<OpenedDevice> one;
        if (OpenDiscoveredDevice(device, parsed.force, 0, one) != kExitOk) {
            continue;  // said why; the others play
        }
        // The slot is checked again after opening, and a device that is not an output device gets
        // no stream.
        const DeviceSlot* slot = SlotOf(one->handle());
        if (slot != nullptr && sampler::IsOutputDevice(*slot)) {
            outputs.push_back(one->handle());
        }
        // The handle has to be read before this move, which leaves `one` empty. Devices without a
        // stream are kept as well and so stay open until the command returns.
        opened.push_back(std::move(one));
    }

    AudioPlayer audioPlayer;
    sampler::PlayerShowAudio audio(audioPlayer);
    sampler::LinkShowDeviceControl control;
    sampler::SteadyShowTime time;
    // Locals are destroyed in reverse order, so the player goes first, while the audio, control
    // and time objects it was given and the opened devices still exist.
    sampler::ShowPlayer player(&audio, control, time);
    player.SetOutputs(outputs);
    const LoadedDacShow& show = player.Load(parsed.positional[0]);
    for (const std::string& message : show.messages) {
        std::fprintf(stderr, "vorixctl play: %s\n", message.c_str());
    }
    // Returns before Play, so nothing is started; the result is kExitOk even for a show that has
    // nothing to play.
    if (parsed.info) {
        if (parsed.json) {
            PrintJson(show, outputs, 0, {});
        } else {
            PrintInfo(show, outputs);
        }
        return kExitOk;
    }
    if (player.Play(0) != sampler::PlayStep::kStarted) {
        std::fprintf(stderr, "vorixctl play: nothing to play in %s\n", show.showFile.c_str());
        return kExitFailed;
    }
    // A refusal is only reported here; the show goes on with the remaining devices.
    for (DeviceHandle refused : player.refused()) {
        std::fprintf(stderr, "vorixctl play: %s refused sample output\n",
                     DeviceLabel(refused).c_str());
    }
    const uint32_t start = MilliTime();
    const uint32_t duration = parsed.durationMs.value_or(0);
    long long playedMs = 0;
    // A stop signal makes the sleep return false, which ends the loop the same way as the end of
    // the show, so Stop below is still reached.
    while (SleepUnlessStopped(kTickMs)) {
        // Read before Tick, so the time reported at the end does not depend on what the ending
        // Tick does to this word.
        playedMs = player.words().showTime.load();
        if (player.Tick(false) == sampler::TickOutcome::kEnded) {
            break;
        }
        // The limit is measured on the clock since the start, not in show time, and is checked
        // once per tick: 100 ms ends the loop at the third tick, after about 120 ms. A duration of
        // 0 sets no limit.
        if (duration != 0 && MilliTime() - start >= duration) {
            break;
        }
    }
    // Copied before Stop, so the report shows the refusals as they stood during playback.
    const std::vector<DeviceHandle> refused = player.refused();
    player.Stop();  // every device leaves sample output and is blanked
    if (parsed.json) {
        PrintJson(show, outputs, playedMs, refused);
    } else {
        std::printf("played %lld ms of %lld ms\n", playedMs,
                    static_cast<long long>(show.windows.showLength));
    }
    return kExitOk;
}

}  // namespace vorix::ctl
