#pragma once
// One device of the programming station: what its discovery answer and its last open told, the
// state bits of its passes and what the page's table shows of it. Pure data and decisions.
#include <cstdint>
#include <string>

namespace vorix::maintenance {

inline constexpr int kBatchRecords = 16;
// Scans a record outlives the last sighting of its device.
inline constexpr int kBatchPresenceScans = 20;
inline constexpr int32_t kBatchWantedProtection = 1;
// The firmware number discovery reports for a device that never ran an application.
inline constexpr uint32_t kNeverProgrammed = 0xFFFFFFFFu;

// State bits of a record.
namespace batch_bits {
inline constexpr uint32_t kCardReadable = 0x01;
inline constexpr uint32_t kCardError = 0x02;
inline constexpr uint32_t kPassAgain = 0x04;   // open the device again at the next scan
inline constexpr uint32_t kProgrammed = 0x08;  // or nothing to program
inline constexpr uint32_t kStep2 = 0x10;
inline constexpr uint32_t kStep3 = 0x20;
inline constexpr uint32_t kStep1 = 0x40;
inline constexpr uint32_t kNothingToDo = 0x80;
inline constexpr uint32_t kTestDone = 0x100;
inline constexpr uint32_t kProgramming = 0x200;
// Refused at the first pass, before anything was changed on the device.
inline constexpr uint32_t kRefusedKind = 0x400;        // 2 KiB flash pages
inline constexpr uint32_t kRefusedBootLoader = 0x800;  // the boot loader would refuse the image
// Step 3 erases from page index 2 (0x08008000) on: an image loaded elsewhere would be written
// over pages never erased, or over the boot loader.
inline constexpr uint32_t kRefusedLoadAddress = 0x1000;
inline constexpr uint32_t kRefusals = kRefusedKind | kRefusedBootLoader | kRefusedLoadAddress;
// The test picture went out and the device confirmed it: it plays until the station darkens it.
inline constexpr uint32_t kPictureShown = 0x2000;
}  // namespace batch_bits

// Bits of the information reply's half-word at 46.
inline constexpr uint16_t kStatusDipSwitches = 0x03FF;
inline constexpr uint16_t kStatusCardPresent = 1u << 10;

struct BatchRecord {
    uint32_t identity[3] = {};  // all 0: free
    uint16_t variant = 0;       // DeviceState of the discovery answer
    uint16_t flags = 0;         // device flags of the discovery answer
    uint32_t bootLoader = 0;
    uint32_t firmware = 0;     // current firmware number, kNeverProgrammed
    int32_t hardwareKind = 0;  // the discovery answer's HardwareId
    int handle = 0;            // DeviceHandle while a pass runs; 0 otherwise
    int32_t protectionLevel = 0;
    int32_t wantedProtection = kBatchWantedProtection;
    int presence = 0;
    bool seen = false;
    uint32_t target = 0;
    int slot = -1;
    uint32_t state = 0;
    // Kept with the record, not read from a slot that may serve another device by now.
    uint16_t statusWord = 0;      // information reply half-word 46 at the last open
    uint8_t flashPageKind = 1;    // the slot's hardware kind at the last open (1: 2 KiB pages)
    uint32_t address = 0;         // network byte order
    uint32_t firmwareBefore = 0;  // at the first sighting
    uint64_t firstSeenMs = 0;
    uint64_t finishedMs = 0;  // 0 until the final pass ended
    uint64_t programmed = 0;  // bytes of step 3
    uint64_t planned = 0;
    int lastResult = 0;  // the failing operation of the last pass, 0 = none

    bool free() const { return identity[0] == 0 && identity[1] == 0 && identity[2] == 0; }
    bool SameDevice(const uint32_t id[3]) const {
        return identity[0] == id[0] && identity[1] == id[1] && identity[2] == id[2];
    }
    void Clear();  // identity, handle, seen and state bits; the table's fields too
};

// What one pass does, from the record before the pass and the firmware the device runs.
enum class PassStep : uint8_t {
    RefuseKind,         // first pass, 2 KiB flash pages
    RefuseBootLoader,   // first pass, the boot loader would not take the image
    RefuseLoadAddress,  // first pass, the image is not loaded where step 3 erases
    EnterBootLoader,    // step 1
    Protect,            // step 2
    Program,            // step 3
    Test,               // step 4
    NothingToDo,        // step 5
};

// loadAddress: the image's, as its file header gives it (0 means 0x08008000).
PassStep ChoosePassStep(const BatchRecord& record, uint32_t firmwareKind, uint32_t imageNumber,
                        uint32_t loadAddress);

// Whether step 3 may program an image loaded at loadAddress (0 means 0x08008000): its pages are
// erased from page index 2 on, which starts at 0x08008000.
bool BatchLoadAddressFits(uint32_t loadAddress);

// The device's line of the status text, "Device %08X-%08X-%08X: ..." with "\r\n".
std::string BatchDeviceLine(const BatchRecord& record, uint32_t imageNumber);

// The whole status text of a scan: counts, an empty line, one line per record with a non-zero
// presence counter.
struct BatchCounts {
    int connected = 0;
    int unprogrammed = 0;
    int opened = 0;
};
std::string BatchStatusText(uint32_t imageNumber, const BatchCounts& counts,
                            const BatchRecord* records, int recordCount);

// The table row of a record: step and result as words.
std::string BatchStepName(const BatchRecord& record);
std::string BatchResultName(const BatchRecord& record);

}  // namespace vorix::maintenance
