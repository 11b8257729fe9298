#pragma once
// The manual DMX output block: one 513-value buffer for the whole program (index = channel,
// index 0 the start code), shown ten channels at a time from a base channel.
#include <array>
#include <cstdint>

namespace vorix::shell {

inline constexpr int kDmxSliders = 10;
inline constexpr int kMaxDmxBase = 503;

class DmxOutputBlock {
  public:
    using Values = std::array<uint8_t, 513>;

    const Values& values() const { return values_; }
    int base() const { return base_; }
    void SetBase(int base);  // clamped to 0..503

    // Slider position of slider i (0..9): the sliders show 255 at the top.
    int SliderPosition(int slider) const { return 255 - values_[base_ + slider]; }
    uint8_t Value(int slider) const { return values_[base_ + slider]; }
    int Channel(int slider) const { return base_ + slider; }
    // Takes the ten slider positions as the values of channels base..base+9.
    void TakeSliderPositions(const std::array<int, kDmxSliders>& positions);

  private:
    Values values_{};
    int base_ = 1;
};

}  // namespace vorix::shell
