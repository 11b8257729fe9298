#pragma once
// Where the DMX records of a recording come from: a device's DMX input, under the Art-Net
// universe its stored settings name. Tests stand in their own source.
#include <cstddef>
#include <cstdint>

#include "devicelink/DeviceTable.h"

namespace vorix::artnet {

class DmxSource {
  public:
    virtual ~DmxSource() = default;
    // The input that arrived since the last call (start code first) into out, at most capacity
    // bytes, and forgets it; 0 when none arrived. Receiver thread; never blocks for long.
    virtual size_t TakeInput(uint8_t* out, size_t capacity) = 0;
    // The port-address its records carry.
    virtual uint16_t universe() const = 0;
};

// The universe stored at byte 38 of a DataSet; 0xFFFF (never set) reads as 0.
uint16_t DataSetArtNetUniverse(const uint8_t* dataSet);

// The DMX input of an open device. The universe is read from the device's DataSet when the
// source is made (window thread).
class DeviceDmxSource final : public DmxSource {
  public:
    explicit DeviceDmxSource(DeviceHandle handle);
    size_t TakeInput(uint8_t* out, size_t capacity) override;
    uint16_t universe() const override { return universe_; }

  private:
    DeviceHandle handle_;
    uint16_t universe_ = 0;
};

}  // namespace vorix::artnet
