#pragma once
// What the Debug page's buttons ask of the selected device, and the texts Memo1 shows. A result
// without text leaves the memo as it is (the device did not answer).
#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/ControlRecord.h"

namespace vorix::shell {

// "Echo": "Cnt:%i   received_write_cnt:%i   alter:%i   Buffer_Nr_Samples:%i".
std::optional<std::string> EchoTestText(int slotIndex);
std::string EchoText(const uint32_t counters[4]);

// "XTEA Encrypt": 8 test bytes written at the RAM staging address + 100, then the "In",
// "Loc Out", "Loc Out2", "Dev Out" and "Dev Out2" lines.
std::optional<std::string> CipherSelfTestText(int slotIndex);
// The lines from the words written, enciphered and deciphered here and on the device.
struct CipherWords {
    uint32_t in[2];
    uint32_t local[2];
    uint32_t local2[2];
    uint32_t device[2];
    uint32_t device2[2];
};
std::string CipherText(const CipherWords& words);
// The test bytes.
inline constexpr uint32_t kCipherTestWords[2] = {0x01234567u, 0x89ABCDEFu};

// "Flash Status": "ROP Status: 0x%X / Write Protect: 0x%X", or "Error" when a query failed.
std::string FlashStatusText(int slotIndex);

// "Enumerate Devs": "Found %i device(s).\r\n".
std::string FoundDevicesText(int count);

// The control record of "Start DMX in" ("ShutterOn" / "ShutterOff" send ShutterRecord of
// shell/ManualControl.h).
ControlRecord StartDmxInputRecord();

}  // namespace vorix::shell
