// Any text as a sampler show file must give at most 16 streams with their list texts, a
// bounded number of projector sections, and windows that keep the laser inside the show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sampler/DacShow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::sampler;
    const DacShowDescription show =
        ParseDacShow(std::string_view(reinterpret_cast<const char*>(data), size));
    if (show.streams.size() > kMaxShowStreams ||
        show.projectors.size() > static_cast<size_t>(kMaxShowProjectors)) {
        std::abort();
    }
    for (const DacShowStreamText& stream : show.streams) {
        if (stream.listText.find(':') == std::string_view::npos ||
            stream.listText.find('@') == std::string_view::npos) {
            std::abort();
        }
    }
    // Lengths as a show could have them: the offset from the file, lengths from its bytes.
    const int64_t laser = static_cast<int64_t>(size) * 7;
    const int64_t audio = static_cast<int64_t>(size % 5) * 1000;
    const ShowWindows w =
        ComputeShowWindows(laser, audio, show.audioOffsetMs, !show.streams.empty());
    // The show lasts as long as its laser; an audio that starts later sets the end itself.
    if (audio > 0 && (w.audioEnd - w.audioStart != audio || w.showLength < w.ildaEnd ||
                      (show.audioOffsetMs < 0 && w.showLength < w.audioEnd) ||
                      w.ildaEnd - w.ildaStart != laser)) {
        std::abort();
    }
    return 0;
}
