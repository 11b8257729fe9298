#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devsim/FaultSwitches.h"

namespace vorix::devsim {

// Which firmware the simulated device runs.
enum class RunningFirmware : uint8_t { BootLoader, Application };

// Length of the discovery answer: short (88 bytes) or long (152 bytes, with HardwareId and name).
enum class AnswerForm : uint8_t { Short, Long };

// What the two stored DataSet copies hold when the device starts. "Only" copies leave the other
// one damaged (checksum broken); the newer copy has the larger write counter.
enum class DataSetStart : uint8_t { BothValid, OnlyA, OnlyB, Erased, ANewer, BNewer };

// How a power cut meets the request it strikes: lost before it is carried out, carried out but
// never answered, or (an erase or program) stopped half-way; other requests count as carried
// out.
enum class PowerCut : uint8_t { RequestLost, DoneUnanswered, HalfDone };

// What a capturing device sends: the signal (devsim/CaptureSignal.h) from startIndex on, at
// samplesPerSecond, in packets of samplesPerPacket (0: 200 six-byte or 172 nine-byte samples,
// the most a 1,600-byte datagram holds), to the port given.
struct CaptureSettings {
    uint32_t startIndex = 0;
    uint32_t darkLeadIn = 0;  // samples with all colours 0 after the start
    uint8_t elementSize = 6;  // 6 or 9
    uint16_t samplesPerPacket = 0;
    uint32_t samplesPerSecond = 100000;
    uint16_t port = 41955;
};

// Milliseconds of a monotonic clock; tests inject their own to step time without sleeping.
using MillisecondClock = std::function<uint64_t()>;

// Everything that makes one simulated interface what it is. Identity words are kept unmasked
// (they are masked on the wire); the address is in network byte order.
struct SimDeviceConfig {
    uint32_t address = 0;
    std::array<uint32_t, 3> identity{};
    std::string name;  // at most 32 bytes travel; longer names are cut

    uint8_t state = 1;                      // DeviceState, 4 bits
    uint16_t deviceFlags = 0;               // 12 bits of the status-high half-word
    uint16_t statusLow = 0;                 // nibbles and status byte of every reply header
    uint32_t bootLoaderDate = 2012031000;   // YYYYMMDDNN
    uint32_t applicationDate = 2018100100;  // YYYYMMDDNN
    RunningFirmware firmware = RunningFirmware::Application;

    uint8_t hardwareKind = 2;       // 1 first generation, 2 second generation
    uint16_t companionValue = 256;  // reported next to the hardware kind (extended reply)
    int32_t hardwareId = 1;
    uint8_t colourChannels = 3;  // 4 bits in the information reply
    uint32_t ramStagingAddress = 0x20000000;
    uint32_t streamParameterArea = 0x20005C90;
    uint16_t temperatureRaw = 0x0400;  // 12-bit converter reading at 3.3 V
    uint8_t configurationBytes[2] = {4, 2};
    bool dmxPortMode = false;
    // Device half of the connection key, sent in the information reply.
    uint16_t connectionKeyWord = 0x5A17;

    AnswerForm answer = AnswerForm::Long;

    // Memory, flash and control.
    DataSetStart dataSet = DataSetStart::BothValid;
    uint8_t lockFlags = 0;  // settings byte 354; bit 0 locks mode switching and corrections
    uint32_t restartSilenceMs = 300;  // no answer at all while the device restarts
    uint32_t eraseBusyMs = 150;       // the flash reports busy this long after an erase
    uint8_t protectionLevel = 1;      // flash read-out protection level at start, 0..2
    int dipState = -1;                // state the DIP switches select; -1 = the same as state
    MillisecondClock clock;           // empty = the steady clock
    int unansweredCommand = -1;       // requests of this command are carried out, never answered
    int silentSystemSub = -1;         // system sub-command neither carried out nor answered
    std::string flashFile;            // flash kept in this file; empty = in memory only
    // The power fails at this request asking for a reply (counted from 1; 0 = never) and stays
    // off: nothing is answered, discovery included.
    uint64_t powerCutAt = 0;
    PowerCut powerCut = PowerCut::RequestLost;
    bool recordExchanges = false;  // keep a log of the requests that asked for a reply

    // Memory card, streams and DMX.
    std::string sdCardFolder;       // host folder holding the SD card; empty = no card
    uint8_t fileSystemVariant = 2;  // 1: 548/36/32-byte records, 8.3 names; 2: 552/48/64
    uint16_t sdFormatPolls = 3;     // polls a format answers "still running" before it ends
    uint32_t sdCapacityMiB = 1024;  // card size free space is computed against
    std::vector<uint8_t> dmxInput;  // what the DMX input line receives; empty = nothing
    size_t keptSamples = 4000;      // newest streamed samples kept for inspection
    uint16_t optionFlags = 0;       // DataSet byte 40: bit 0 no sample output, bit 1 no capture
    CaptureSettings capture;
    bool dmxInputCounter = false;  // input bytes 1-4 count the attached inputs
    uint16_t artNetUniverse = 0;   // DataSet byte 38

    // Fault switches the host starts this device with; unset ones take the host-wide values.
    FaultSettings faults;

    // Production checks: the DIP switches (10 bits) the information reply reports beside the
    // card-present bit, and a device fresh from the factory that has never run an application
    // (it starts in its boot loader and discovery reports firmware number -1 until one ran).
    uint16_t dipSwitches = 0;
    bool neverProgrammed = false;
};

// Bits of the information reply's half-word at 46.
inline constexpr uint16_t kInfoDipSwitchMask = 0x03FF;
inline constexpr uint16_t kInfoCardPresent = 1u << 10;

// The date of the firmware that is running: the boot loader's or the application's.
uint32_t RunningFirmwareDate(const SimDeviceConfig& config);

// 11111 while the boot loader runs, 22222 while the application runs.
uint32_t FirmwareKindValue(RunningFirmware firmware);

// Reply-header length a firmware of this date uses. The computer picks the same length from
// the date it reads; dates it has no rule for keep its initial 24-byte header, so such a
// firmware must use 24 bytes as well.
uint16_t ReplyHeaderLengthForDate(uint32_t firmwareDate);

// Default device number index (1-based): 127.0.0.(index + 1), identity 56534D00:<index>:...,
// name "VorixSim-<index>".
SimDeviceConfig DefaultDeviceConfig(unsigned index);

// "%08X:%08X:%08X" of the three identity words.
std::string FormatIdentity(const std::array<uint32_t, 3>& identity);

}  // namespace vorix::devsim
