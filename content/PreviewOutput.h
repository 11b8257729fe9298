#pragma once
// "Preview on ILDA output": the frame the ILDA page previews also goes to one device (the page
// uses DeviceHandle 1) at the animation's scan speed; a preview without frames blanks it. The
// device is darkened again when the box is unticked and when the page stops, so nothing the
// preview lit stays on.
#include <cstddef>
#include <cstdint>

#include "content/FrameOutputPort.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/LaserPoint.h"

namespace vorix::content {

inline constexpr DeviceHandle kPreviewOutputDevice = 1;

// What the preview last left on the device.
enum class PreviewOutputState : uint8_t {
    kUntouched,  // nothing sent since the box was ticked (or ever)
    kLit,        // a preview frame
    kDark,       // a blank frame
};

// Window thread only. Sends through the output port; the port's Blank waits until the device
// confirms the blank frame.
class PreviewOutput {
  public:
    explicit PreviewOutput(FrameOutputPort& output, DeviceHandle device = kPreviewOutputDevice)
        : output_(output), device_(device) {}

    // The state of the check box. Unticking darkens what the preview lit.
    void SetEnabled(bool ticked);
    bool enabled() const { return enabled_; }

    // A frame was previewed: with the box ticked it is sent at scanSpeedKpps × 1,000 points
    // per second; a preview without points (no animation, or one without frames) sends the
    // blank frame instead. Nothing is sent with the box unticked.
    void Show(const LaserPoint* points, size_t count, int32_t scanSpeedKpps);

    // The page stops (window close): darkens what the preview lit.
    void Stop();

    PreviewOutputState state() const { return state_; }

  private:
    void Darken();

    FrameOutputPort& output_;
    DeviceHandle device_;
    bool enabled_ = false;
    PreviewOutputState state_ = PreviewOutputState::kUntouched;
};

}  // namespace vorix::content
