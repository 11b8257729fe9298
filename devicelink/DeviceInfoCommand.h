#pragma once
// The device-information exchange that opens every session with a device.
#include <cstdint>

namespace vorix {

// Open option bit 0: request byte 26 is 0 instead of 10.
inline constexpr uint32_t kOpenOptionInfoByteZero = 1u << 0;
// Request byte 26 when open option bit 0 is given.
inline constexpr uint8_t kInfoOptionZero = 0;

// Asks the device for its information (class 5, request built in slot.handOff.infoRequest) and fills
// the slot: firmware dates and kind, identity, ConnectionKey, hardware kind and companion,
// stream area, temperature, configuration bytes, device clock, reply header format,
// HardwareId, colour channel count, StreamMode 1 and the device values for newer firmware, DMX
// port mode and hardware address. Returns kInfoSupported, kInfoNoAnswer (no reply or a length
// other than 124, 132 or 232; the slot is left unchanged) or kInfoUnsupportedFirmware (the
// slot is filled all the same). Holds the slot's command mutex.
int QueryDeviceInfo(int slotIndex, uint32_t openOptions);

}  // namespace vorix
