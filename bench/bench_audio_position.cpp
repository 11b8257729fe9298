// Cost of "status VorixAudio position" while a 60 s WAV plays on the null output (real time,
// silent): 4,000 polls 1 ms apart, as a show worker polls, so that the polls meet the core's
// clock readings and events in their real proportion; median, 99th percentile and maximum of
// the poll alone (the pause is not timed).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AudioPlayer.h"
#include "platform/Clock.h"
#include "support/WavWriter.h"

namespace vorix::bench {
namespace {

void StatusPositionWhilePlaying(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "vorix-bench-audio-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string wav = folder + "/show.wav";
    testing::WavTone tone;
    tone.frames = tone.sampleRate * 60;
    if (!testing::WriteWav(wav, tone)) {
        state.SkipWithError("cannot write the WAV file");
        return;
    }
    AudioPlayerOptions options;
    options.audioOutput = "null";
    {
        AudioPlayer player(options);
        if (player.Send("open \"" + wav + "\" alias VorixAudio type MPEGVideo") !=
                AudioResult::kOk ||
            player.Send("play VorixAudio") != AudioResult::kOk) {
            state.SkipWithError("the audio did not open");
        } else {
            std::vector<double> microseconds;
            microseconds.reserve(static_cast<size_t>(state.max_iterations));
            std::string reply;
            reply.reserve(40);
            for (auto _ : state) {
                const uint64_t start = SystemClock().NowUs();
                benchmark::DoNotOptimize(player.Send("status VorixAudio position", &reply));
                microseconds.push_back(static_cast<double>(SystemClock().NowUs() - start));
                SleepMs(1);
            }
            std::sort(microseconds.begin(), microseconds.end());
            const auto at = [&](double q) {
                return microseconds[std::min(microseconds.size() - 1,
                                             static_cast<size_t>(q * microseconds.size()))];
            };
            state.counters["p50_us"] = at(0.50);
            state.counters["p99_us"] = at(0.99);
            state.counters["max_us"] = microseconds.back();
            state.counters["position_ms"] = std::stod(reply);
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(StatusPositionWhilePlaying)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorix::bench
