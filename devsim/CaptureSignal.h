#pragma once
// The analog signal a simulated recorder digitises: a pure function of the stream index, so
// that a test can rebuild any stretch of what the device sent. Samples before the end of the
// dark lead-in have every colour at 0 (for the automatic trigger).
#include <cstddef>
#include <cstdint>

namespace vorix::devsim {

struct CaptureSignal {
    uint32_t startIndex = 0;  // stream index of the first sample sent
    uint32_t darkLeadIn = 0;  // samples from startIndex on with all colours 0
    size_t elementSize = 6;   // 6 or 9

    bool Dark(uint32_t index) const { return index - startIndex < darkLeadIn; }

    // Writes the elementSize plain bytes of the sample at index.
    void Sample(uint32_t index, uint8_t* out) const {
        const uint32_t x = (index * 7u) & 0x0FFF;
        const uint32_t y = (index * 13u + 1000u) & 0x0FFF;
        out[0] = static_cast<uint8_t>(x);
        out[1] = static_cast<uint8_t>(y);
        out[2] = static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4));
        const bool dark = Dark(index);
        for (size_t c = 3; c < elementSize; ++c) {
            // Colours run through every value, each channel at its own pace.
            out[c] = dark ? 0 : static_cast<uint8_t>((index >> (c - 3)) + c * 37u);
        }
    }
};

}  // namespace vorix::devsim
