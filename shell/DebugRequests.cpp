/*
 * Runs diagnostic requests against a device and turns the answers into text; one further function
 * fills a control record for DMX input. A failed command comes back as an empty optional or, for
 * the flash status, as the word "Error". The cipher test is the longest path: it puts two words
 * into device memory, runs them through the cipher locally and on the device, and lists the
 * results side by side.
 */
#include "shell/DebugRequests.h"

#include <cstdio>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Xtea.h"

namespace vorix::shell {
namespace {

constexpr uint32_t kCipherOffset = 100;  // behind the staging address
constexpr int kReadTries = 3;

// snprintf cuts off what does not fit into the 64 bytes; the longest label used here, "Dev Out2",
// makes a line of 35 characters.
std::string Line(const char* label, const uint32_t words[2]) {
    char text[64];
    std::snprintf(text, sizeof text, "%s: 0x%08X   0x%08X\r\n", label, words[0], words[1]);
    return text;
}

bool ReadWords(int slotIndex, uint32_t address, uint32_t words[2]) {
    uint8_t bytes[8];
    if (ReadMemory(slotIndex, address, bytes, sizeof bytes, kReadTries) != kCommandOk) {
        return false;
    }
    words[0] = GetU32(bytes);
    words[1] = GetU32(bytes + 4);
    return true;
}

}  // namespace

std::string EchoText(const uint32_t counters[4]) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Cnt:%i   received_write_cnt:%i   alter:%i   Buffer_Nr_Samples:%i",
                  static_cast<int>(counters[0]), static_cast<int>(counters[1]),
                  static_cast<int>(counters[2]), static_cast<int>(counters[3]));
    return text;
}

std::optional<std::string> EchoTestText(int slotIndex) {
    uint32_t counters[4] = {};
    if (EchoTest(slotIndex, counters) != kCommandOk) {
        return std::nullopt;
    }
    return EchoText(counters);
}

std::string CipherText(const CipherWords& w) {
    return Line("In", w.in) + Line("Loc Out", w.local) + Line("Loc Out2", w.local2) +
           Line("Dev Out", w.device) + Line("Dev Out2", w.device2);
}

std::optional<std::string> CipherSelfTestText(int slotIndex) {
    const uint32_t address =
        Devices().slots[slotIndex].device.info.ramAddress + kStagingOffset + kCipherOffset;
    CipherWords w{};
    w.in[0] = kCipherTestWords[0];
    w.in[1] = kCipherTestWords[1];
    uint8_t bytes[8];
    PutU32(bytes, w.in[0]);
    PutU32(bytes + 4, w.in[1]);
    // Must succeed before the device's cipher is used, which works on whatever lies at this
    // address.
    if (WriteMemoryVerified(slotIndex, address, bytes, sizeof bytes) != kCommandOk) {
        return std::nullopt;
    }
    uint8_t local[8];
    XteaEncrypt(bytes, local, PacketKey(), sizeof local);
    w.local[0] = GetU32(local);
    w.local[1] = GetU32(local + 4);
    uint8_t local2[8];
    XteaDecrypt(local, local2, PacketKey(), sizeof local2);
    w.local2[0] = GetU32(local2);
    w.local2[1] = GetU32(local2 + 4);
    // The device replaces the words in place, so each result is read back before the next
    // DeviceCipher call overwrites it. The chain stops at the first failure. When both sides
    // agree, "Dev Out" equals "Loc Out" and both "Out2" lines repeat "In".
    if (DeviceCipher(slotIndex, false, address, sizeof bytes) != kCommandOk ||
        !ReadWords(slotIndex, address, w.device) ||
        DeviceCipher(slotIndex, true, address, sizeof bytes) != kCommandOk ||
        !ReadWords(slotIndex, address, w.device2)) {
        return std::nullopt;
    }
    return CipherText(w);
}

std::string FlashStatusText(int slotIndex) {
    int32_t level = -1;
    uint32_t word = 0;
    if (QueryFlashProtection(slotIndex, level, word) != kCommandOk) {
        return "Error";
    }
    char text[96];
    std::snprintf(text, sizeof text, "ROP Status: 0x%X / Write Protect: 0x%X",
                  static_cast<unsigned>(level), word);
    return text;
}

std::string FoundDevicesText(int count) {
    char text[48];
    std::snprintf(text, sizeof text, "Found %i device(s).\r\n", count);
    return text;
}

ControlRecord StartDmxInputRecord() {
    ControlRecord record;
    record.dmxAuxSize = 513;
    record.dmxOutputSize = 513;
    record.dmxInput = 14;
    return record;
}

}  // namespace vorix::shell
