#pragma once
// A power cut at any moment of a firmware update, a DataSet write or a write of the animation
// area leaves the device recoverable: after power-on it answers (in its boot loader when its
// flash changed), one of its stored copies is valid and holds the old or the new record, and a
// second run completes (the animation area's after a restart into the application).
// The check for one cut, the moments of a clean run and the rows of the table, for a device
// served on loopback in real time (FlashedDevice) or in this process in virtual time
// (InlineDevice).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/SystemPackets.h"
#include "devsim/SimDevice.h"
#include "maintenance/AnimationArea.h"
#include "maintenance/DataSetFixes.h"
#include "maintenance/FirmwareFile.h"
#include "maintenance/FirmwareFlash.h"
#include "support/DeviceAttach.h"
#include "support/LffPacker.h"
#include "support/RecordingFlashPorts.h"

namespace vorix::testing::power_cut {

using Bytes = std::vector<uint8_t>;
using devsim::PowerCut;

inline constexpr int kSlot = 7;
inline constexpr uint32_t kNewFirmware = 2019030402;

enum class Procedure { Firmware, DataSet, Animation };
enum class Moment {
    RestartToBootLoader,
    BeforeFirstErase,
    FirstErase,
    InsideSector5,
    BetweenSectors,
    InsideSector7,
    AfterProgramming,
    RestartToApplication,
    FirstPollAfterRestart,
};

inline devsim::SimDeviceConfig CutDeviceConfig() {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(80);
    config.identity = {0x0F1A0080u, 0x22220080u, 0x3380};
    config.bootLoaderDate = 2018100100;
    config.applicationDate = 2018100100;
    config.restartSilenceMs = 100;
    config.dataSet = devsim::DataSetStart::ANewer;
    return config;
}

// Short time-outs: after a cut every exchange goes unanswered.
inline void ShortenTimeOuts(DeviceSlot& slot) {
    for (int c : {kClassFlash, kClassMemoryRead, kClassMemoryWrite, kClassPageErase}) {
        slot.connection.exchangeClasses[c].timeoutMs = 40;
    }
    slot.connection.exchangeClasses[kClassDeviceInfo].timeoutMs = 20;
    slot.connection.exchangeClasses[kClassDeviceInfo].retries = 1;
}

// The record as stored: timestamp and checksum words differ between runs.
inline Bytes Comparable(const uint8_t* record) {
    Bytes bytes(record, record + kConfigBlockSize);
    std::memset(bytes.data(), 0, 4);
    std::memset(bytes.data() + maintenance::kWriteTimestampOffset, 0, 4);
    std::memset(bytes.data() + kConfigBlockSize - 4, 0, 4);
    return bytes;
}

class PowerCutRun {
  public:
    explicit PowerCutRun(Procedure procedure) : procedure_(procedure) {
        LffContent content;
        content.image = TestImage(300000, kNewFirmware);
        file_ = PackLff(content);
    }

    // One run against device (started); the DataSet write stores an edit of the slot's record.
    // A device in virtual time gives the run its clock; on loopback the time-outs are short
    // and the run's sleeps pass in virtual time.
    template <class Device>
    int Run(Device& device, std::string& progress) {
        RecordingFlashPorts ports;
        if constexpr (requires { device.runClock(); }) {
            ports.clock = &device.runClock();
        } else {
            ShortenTimeOuts(device.slot());
            ports.virtualTime = true;
            ports.virtualScale = 10;
        }
        maintenance::ChangeMask mask;
        Bytes buffer(maintenance::kLoadBufferSize, 0xFF);
        const maintenance::FirmwareLoad load =
            maintenance::LoadFirmwareBytes(file_.data(), file_.size(), buffer.data(), mask);
        maintenance::FlashRunContext context = ports.Context(mask, 1);
        int result;
        if (procedure_ == Procedure::Animation) {
            // The animation area is written while the application runs.
            if (device.slot().device.info.firmwareKind.load() == maintenance::kFirmwareBootLoader) {
                RestartInto(kSlot, firmware::kRestartApplicationGuard);
                for (int poll = 0; poll < 100; ++poll) {
                    if (ports.poll.FirmwareKindNow(kSlot) == maintenance::kFirmwareApplication) {
                        break;
                    }
                }
            }
            const Bytes animation(maintenance::kAnimationAreaSize, 0x3C);
            result = maintenance::WriteAnimationArea(ports, device.handle(), animation.data(),
                                                     animation.size());
        } else if (procedure_ == Procedure::Firmware) {
            result = maintenance::Vorix_Flash_Firmware(
                context, device.handle(), const_cast<uint8_t*>(load.image), 0, nullptr,
                maintenance::kFlashedImageLength, load.loadAddress);
        } else {
            Bytes record = Edited(device.slot().settings.dataSet);
            result = maintenance::Vorix_Flash_Firmware(context, device.handle(), nullptr,
                                                       maintenance::kFlashCountWrite, record.data(),
                                                       0, 0);
        }
        progress = ports.progress;
        return result;
    }

    static Bytes Edited(const uint8_t* record) {
        Bytes edited(record, record + kConfigBlockSize);
        std::memcpy(edited.data() + 304, "after the cut", 13);
        return edited;
    }

    Procedure procedure() const { return procedure_; }

  private:
    Procedure procedure_;
    Bytes file_;
};

// The clean run of a procedure: its exchange log, the record before and after.
struct Reference {
    std::vector<devsim::ExchangeRecord> log;
    uint64_t firstOfRun = 1;  // the exchanges before it belong to the attach
    Bytes oldRecord;
    Bytes newRecord;
};

template <class Device>
const Reference& ReferenceOf(Procedure procedure) {
    static std::map<Procedure, Reference> references;
    auto found = references.find(procedure);
    if (found != references.end()) {
        return found->second;
    }
    devsim::SimDeviceConfig config = CutDeviceConfig();
    config.recordExchanges = true;
    Reference reference;
    {
        Device device(config, kSlot);
        EXPECT_TRUE(device.Start());
        reference.oldRecord = Comparable(device.slot().settings.dataSet);
        reference.firstOfRun = device.exchanges() + 1;
        PowerCutRun run(procedure);
        std::string progress;
        EXPECT_EQ(run.Run(device, progress), maintenance::kFlashDone) << progress;
        const devsim::SimDevice& sim = device.Stop();
        reference.log = sim.exchangeLog();
        Bytes copyA(kConfigBlockSize);
        sim.memory().Read(kConfigCopyAAddress, kConfigBlockSize, copyA.data());
        reference.newRecord = Comparable(copyA.data());
    }
    return references.emplace(procedure, std::move(reference)).first->second;
}

inline bool IsSub(const devsim::ExchangeRecord& record, int sub) {
    return record.command == wire::kSystem && record.sub == sub;
}

// The exchange (counted from 1) of a moment in a clean run's log; 0 when there is none.
inline uint64_t ExchangeAt(const std::vector<devsim::ExchangeRecord>& log, Moment moment) {
    std::vector<uint64_t> restarts, erases, programs5, programs7, protections;
    for (size_t i = 0; i < log.size(); ++i) {
        const uint64_t n = i + 1;
        if (IsSub(log[i], wire::kRestart)) {
            restarts.push_back(n);
        } else if (IsSub(log[i], wire::kPageErase)) {
            erases.push_back(n);
        } else if (IsSub(log[i], wire::kProgramFlash) && log[i].p2 >= 0x08020000 &&
                   log[i].p2 < 0x08040000) {
            programs5.push_back(n);
        } else if (IsSub(log[i], wire::kProgramFlash) && log[i].p2 >= 0x08060000 &&
                   log[i].p2 < 0x08080000) {
            programs7.push_back(n);
        } else if (IsSub(log[i], wire::kSetReadProtection)) {
            protections.push_back(n);
        }
    }
    auto middle = [](const std::vector<uint64_t>& v) { return v.empty() ? 0 : v[v.size() / 2]; };
    switch (moment) {
        case Moment::RestartToBootLoader:
            return restarts.empty() ? 0 : restarts.front();
        case Moment::BeforeFirstErase:
            return erases.empty() ? 0 : erases.front() - 1;
        case Moment::FirstErase:
            return erases.empty() ? 0 : erases.front();
        case Moment::InsideSector5:
            return middle(programs5);
        case Moment::BetweenSectors:
            return erases.size() < 2 ? 0 : erases[1] - 1;
        case Moment::InsideSector7:
            return middle(programs7);
        case Moment::AfterProgramming:
            return protections.empty() ? 0 : protections.front();
        case Moment::RestartToApplication:
            return restarts.size() < 2 ? 0 : restarts.back();
        case Moment::FirstPollAfterRestart:
            return restarts.size() < 2 ? 0 : restarts.back() + 1;
    }
    return 0;
}

// What a device keeps over a power cut, as a digest: its flash and whether that changed since
// the application last started. Power-on depends on nothing else.
inline uint64_t PowerOnStateOf(const devsim::SimDevice& device) {
    const devsim::FlashLayout& layout = device.memory().flash();
    std::string flash(layout.size(), '\0');
    device.memory().Read(devsim::FlashLayout::kBase, layout.size(),
                         reinterpret_cast<uint8_t*>(flash.data()));
    flash += device.memory().flashChanged() ? '1' : '0';
    return std::hash<std::string>{}(flash);
}

// Cuts the power at exchange k of a run, powers the device on and checks what the cut left.
// recovered (a run in virtual time, which always goes the same way): the power-on states
// whose recovery passed; a cut that leaves one of them is not recovered from again.
template <class Device>
void CutAndRecover(Procedure procedure, uint64_t k, PowerCut cut,
                   std::set<uint64_t>* recovered = nullptr) {
    const Reference& reference = ReferenceOf<Device>(procedure);
    devsim::SimDeviceConfig config = CutDeviceConfig();
    config.powerCutAt = k;
    config.powerCut = cut;
    PowerCutRun run(procedure);

    Device first(config, kSlot);
    ASSERT_TRUE(first.Start());
    std::string progress;
    run.Run(first, progress);
    const devsim::SimDevice& cutDevice = first.Stop();
    ASSERT_TRUE(cutDevice.poweredOff()) << "no cut at exchange " << k;
    const bool flashChanged = cutDevice.memory().flashChanged();
    const uint64_t state = recovered != nullptr ? PowerOnStateOf(cutDevice) : 0;
    if (recovered != nullptr && recovered->count(state) != 0) {
        return;
    }

    config.powerCutAt = 0;
    Device back(config, kSlot, &cutDevice);
    ASSERT_TRUE(back.Start()) << "the device does not answer after power-on";
    EXPECT_EQ(back.slot().device.info.firmwareKind.load(),
              flashChanged ? maintenance::kFirmwareBootLoader : maintenance::kFirmwareApplication);
    const uint16_t status = back.slot().settings.dataSetStatus;
    ASSERT_NE(status & (kConfigUseCopyA | kConfigUseCopyB), 0) << "no valid copy";
    const Bytes stored = Comparable(back.slot().settings.dataSet);
    EXPECT_TRUE(stored == reference.oldRecord || stored == reference.newRecord)
        << "the valid copy holds neither the old nor the new record";

    std::string again;
    EXPECT_EQ(run.Run(back, again), maintenance::kFlashDone) << again;
    if (recovered != nullptr && !::testing::Test::HasFailure()) {
        recovered->insert(state);
    }
}

struct Row {
    Procedure procedure;
    Moment moment;
    PowerCut cut;
};

inline std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    static const char* procedures[] = {"Firmware", "DataSet", "Animation"};
    static const char* moments[] = {
        "RestartToBootLoader", "BeforeFirstErase",     "FirstErase",
        "InsideSector5",       "BetweenSectors",       "InsideSector7",
        "AfterProgramming",    "RestartToApplication", "FirstPollAfterRestart"};
    static const char* cuts[] = {"RequestLost", "DoneUnanswered", "HalfDone"};
    return std::string(procedures[static_cast<int>(info.param.procedure)]) + "_" +
           moments[static_cast<int>(info.param.moment)] + "_" +
           cuts[static_cast<int>(info.param.cut)];
}

// A firmware row takes about 12 s (the run programs 480 KiB twice): by default only these
// firmware rows run, every DataSet row does; VORIX_POWER_CUT_ALL=1 runs them all.
inline bool FirmwareRowByDefault(Moment moment, PowerCut cut) {
    switch (moment) {
        case Moment::InsideSector5:
            return true;
        case Moment::FirstErase:
        case Moment::InsideSector7:
            return cut == PowerCut::HalfDone;
        case Moment::BetweenSectors:
            return cut == PowerCut::DoneUnanswered;
        case Moment::RestartToApplication:
            return cut == PowerCut::RequestLost;
        default:
            return false;
    }
}

// The animation area has no restarts; its sectors are cut half-way and between them.
inline bool AnimationRow(Moment moment, PowerCut cut) {
    switch (moment) {
        case Moment::FirstErase:
        case Moment::InsideSector5:
        case Moment::InsideSector7:
            return cut == PowerCut::HalfDone;
        case Moment::BetweenSectors:
            return cut == PowerCut::DoneUnanswered;
        default:
            return false;
    }
}

}  // namespace vorix::testing::power_cut
