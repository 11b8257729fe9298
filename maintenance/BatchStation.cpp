/*
 * Takes each accepted device that discovery finds through flashing and testing, one step per open.
 * Scan matches answers to records by identity and has StartPass open the device and start a
 * thread; RunPass does the one step chosen from the record, closes the device and either ends the
 * record's work or sets kPassAgain, which a later Scan picks up. The device may restart between
 * passes, so progress lives in the record and not in the connection. Scanning and the pass threads
 * share the records under mutex_, which is released during device traffic. Stop ends scanning,
 * waits for the threads and only then darkens the test pictures.
 */
#include "maintenance/BatchStation.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "devicelink/Commands.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Discovery.h"
#include "devicelink/FilePackets.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/StreamBuffer.h"
#include "devicelink/Transport.h"
#include "maintenance/BatchTestPicture.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/FlashPlan.h"
#include "maintenance/LoadedFirmware.h"

namespace vorix::maintenance {
namespace {

using namespace batch_bits;

// Scan opens a device only if its boot loader number is in this list. Others are still counted as
// connected but get no record.
constexpr uint32_t kAcceptedBootLoaders[] = {2013011200u, 2013011900u, 2018100100u, 2015052200u};
constexpr int kUnlockRetries = 3;
constexpr int kEraseAttempts = 3;
constexpr uint32_t kEraseOptions = 1;
constexpr uint32_t kCloseOptions = 3;  // no final blanking, no final control record
constexpr uint32_t kTestWaitMs = 2000;
constexpr uint32_t kSamplerSettleMs = 250;
constexpr int kAcknowledgementPollMs = 2;
constexpr uint16_t kSamplerState = 13;
constexpr uint16_t kDmxInputSize = 513;
constexpr uint16_t kDmxInputStart = 14;
// ProgramFlash works in 1,024-byte chunks whatever it is given; slices let the table's
// progress move while a 128 KiB sector is programmed.
constexpr size_t kProgressSlice = 16384;

// Steady time, unaffected by clock changes. It has no relation to the time of day, so only
// differences such as finishedMs minus firstSeenMs mean anything.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool Accepted(uint32_t bootLoader) {
    return std::find(std::begin(kAcceptedBootLoaders), std::end(kAcceptedBootLoaders),
                     bootLoader) != std::end(kAcceptedBootLoaders);
}

// The record OpenDevice takes, as discovery's selection writes it.
DeviceInfo RecordOf(const FoundDevice& device) {
    DeviceInfo record = SelectionRecordOf(device);
    record.hardwareId = device.hardwareId;
    return record;
}

// WaitFrameDone wakes at the first buffer that starts to play, which may be one written before
// (the open's blank): wait on until the last written frame plays or the time is up.
bool WaitForLastFrame(DeviceHandle handle, uint32_t timeoutMs) {
    const uint64_t end = NowMs() + timeoutMs;
    for (;;) {
        const uint64_t now = NowMs();
        // Each turn waits only for what remains: after a wake at 300 ms of 2000 that was not the
        // last frame, the next wait gets 1700. Once the time is up, one more call with 0 still
        // picks up a frame that has just begun.
        const uint32_t left = now < end ? static_cast<uint32_t>(end - now) : 0;
        int done = 0;
        if (WaitFrameDone(handle, left, nullptr, &done) != kWaitHandleValid) {
            return false;
        }
        if (done != 0 || left == 0) {
            return done != 0;
        }
    }
}

// The device acknowledged every fragment of the last written frame's buffer.
bool LastFrameAcknowledged(const DeviceSlot& slot) {
    // The frame numbers must match as well as the state; otherwise the acknowledged buffer of an
    // earlier frame would pass for the last one.
    const StreamBuffer& sending =
        slot.streams.streamBuffers[slot.streams.sendingBuffer.load() % kStreamBufferCount];
    return sending.frameNumber.load() == slot.frames.frameNumber.load() &&
           sending.state.load() == StreamBufferState::Acknowledged;
}

bool WaitForAcknowledgement(int slot, uint32_t timeoutMs) {
    // Must come before the loop, which uses slot as an index into the device table.
    if (slot == kNoDevice) {
        return false;
    }
    const uint64_t end = NowMs() + timeoutMs;
    while (!LastFrameAcknowledged(Devices().slots[slot])) {
        if (NowMs() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcknowledgementPollMs));
    }
    return true;
}

}  // namespace

BatchStation::BatchStation(BatchScanner scanner) : scanner_(std::move(scanner)) {
    if (!scanner_) {
        scanner_ = [](FoundDevice* found) { return ScanInterfaces(found); };
    }
}

// The pass threads use this object, and destroying a std::thread that is still joinable ends the
// program.
BatchStation::~BatchStation() {
    WaitForPasses();
}

bool BatchStation::Start(const std::string& firmwarePath) {
    const FirmwareLoad load = ProgramFirmware().Load(firmwarePath);
    if (load.length == 0) {
        return false;
    }
    // image_ only points at the loaded bytes, which must stay in place while passes can run, since
    // Step3 copies from there. started_ is set last, so Scan does nothing until image, address and
    // number are all in place. A failed load leaves the earlier values untouched.
    image_ = load.image;
    loadAddress_ = load.loadAddress;
    imageNumber_ = FirmwareNumber(load.image);
    started_ = true;
    return true;
}

void BatchStation::Scan() {
    if (!started_) {
        return;
    }
    FoundDevice found[kMaxFoundDevices];
    // The cap keeps the loop below inside found if a supplied scanner returns a larger number than
    // the array holds.
    const int count = std::min(scanner_(found), kMaxFoundDevices);
    BatchCounts counts;
    counts.connected = count;
    {
        std::lock_guard lock(mutex_);
        for (BatchRecord& record : records_) {
            record.seen = false;
        }
    }
    for (int d = 0; d < count; ++d) {
        const FoundDevice& device = found[d];
        if (device.versionWords[0] == kNeverProgrammed) {
            ++counts.unprogrammed;
        }
        int recordIndex = -1;
        int freeIndex = -1;
        bool passAgain = false;
        {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < kBatchRecords; ++i) {
                BatchRecord& record = records_[i];
                if (!record.free() && record.SameDevice(device.identity)) {
                    recordIndex = i;
                    record.seen = true;
                    record.presence = kBatchPresenceScans;
                    // A device whose pass still runs is only marked as seen. Without the running
                    // check, a second pass could be started on a record whose thread has not
                    // ended.
                    passAgain = (record.state & kPassAgain) != 0 && !passes_[i].running.load();
                } else if (record.free() && freeIndex < 0 && !passes_[i].running.load()) {
                    freeIndex = i;
                }
            }
        }
        // An unknown device needs a free record; with all 16 in use it is passed over and gets its
        // chance at a later scan. A known one starts only if its last pass asked for another, so a
        // finished or refused device is left alone.
        const bool start = recordIndex < 0 ? freeIndex >= 0 : passAgain;
        if (start && Accepted(device.versionWords[1])) {
            StartPass(recordIndex < 0 ? freeIndex : recordIndex, device, recordIndex);
        }
    }
    std::lock_guard lock(mutex_);
    const bool anyPass = runningPasses_.load() > 0;
    for (BatchRecord& record : records_) {
        // Only absent devices age. One that was just seen has 20 scans left, loses one per scan
        // without an answer and is cleared on the twentieth; if it returns after that, it counts
        // as new and is programmed again. A record being flashed does not age at all.
        if (record.presence == 0 || record.seen || (record.state & kProgramming) != 0) {
            continue;
        }
        // A record is never cleared while a pass runs: it holds on at its last scan.
        if (--record.presence == 0) {
            if (anyPass) {
                record.presence = 1;
            } else {
                record.Clear();
            }
        }
    }
    // Counts the records in use, including finished and absent devices that have not aged out, and
    // not the devices open at this moment.
    for (const BatchRecord& record : records_) {
        counts.opened += record.presence != 0 ? 1 : 0;
    }
    status_ = BatchStatusText(imageNumber_, counts, records_, kBatchRecords);
}

// Runs on the scanning thread up to the start of the pass, so the open and the protection query
// hold up the scan. The record is written only after both succeeded.
void BatchStation::StartPass(int index, const FoundDevice& device, int recordIndex) {
    uint32_t options = kBatchOpenOptions;
    if (recordIndex >= 0) {
        std::lock_guard lock(mutex_);
        if ((records_[recordIndex].state & kProgrammed) != 0) {
            options = kBatchOpenOptionsProgrammed;
        }
    }
    const DeviceHandle handle = OpenDevice(RecordOf(device), 0, options);
    // Nothing has been changed yet: a new device still has no record and a known one keeps
    // kPassAgain, so the next scan that finds it tries again. The same holds for the failure
    // below.
    if (handle == 0) {
        return;
    }
    const int slot = SlotOfDevice(handle);
    int32_t level = -1;
    uint32_t writeProtection = 0;
    if (slot == kNoDevice || QueryFlashProtection(slot, level, writeProtection) != kCommandOk) {
        CloseDevice(handle, kCloseOptions);
        return;
    }
    const DeviceSlot& opened = Devices().slots[slot];
    {
        std::lock_guard lock(mutex_);
        BatchRecord& record = records_[index];
        // State stays 0 through a first pass's setup, because ChoosePassStep checks for refusals
        // only while it is 0.
        const bool firstPass = record.state == 0;
        record.state &= ~kPassAgain;
        std::copy(std::begin(device.identity), std::end(device.identity), record.identity);
        record.variant = device.state;
        record.flags = static_cast<uint16_t>(device.deviceFlags);
        record.bootLoader = device.versionWords[1];
        record.firmware = device.versionWords[0];
        record.hardwareKind = device.hardwareId;
        record.handle = handle;
        record.protectionLevel = level;
        record.presence = kBatchPresenceScans;
        record.seen = true;
        record.slot = slot;
        record.statusWord = opened.device.info.copiedHalfWord46;
        record.flashPageKind = opened.device.hardwareKind;
        record.address = device.address;
        found_[index] = device;
        if (firstPass) {
            // One more than the reported number can never equal it, so a device is flashed even if
            // it already runs the image. 500 gives 501, and kNeverProgrammed wraps to 0, which
            // differs as well. Step3 puts the real number here.
            record.target = device.versionWords[0] + 1;
            record.firmwareBefore = device.versionWords[0];
            record.firstSeenMs = NowMs();
            finishedSeen_[index] = false;
        }
        record.wantedProtection = kBatchWantedProtection;
    }
    Pass& pass = passes_[index];
    // The record's previous thread has finished its work but stays joinable until joined, and
    // assigning a new thread over a joinable one ends the program. Scan has seen running as false,
    // so this join hardly waits.
    if (pass.thread.joinable()) {
        pass.thread.join();
    }
    // Both are set before the thread exists; set afterwards, a quick pass could lower them first
    // and leave the record marked as running for good.
    pass.running.store(true);
    runningPasses_.fetch_add(1);
    pass.thread = std::thread([this, index] { RunPass(index); });
}

void BatchStation::SetBits(int index, uint32_t set, uint32_t clear) {
    std::lock_guard lock(mutex_);
    // Clearing comes before setting, so a bit named in both arguments ends up set.
    records_[index].state = (records_[index].state & ~clear) | set;
}

void BatchStation::RunPass(int index) {
    BatchRecord record;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy so that the lock is not held through a step, which may take seconds.
        // Changes made by the step go to records_ and do not show in this copy.
        record = records_[index];
    }
    const int slot = record.slot;
    DeviceSlot& deviceSlot = Devices().slots[slot];
    const uint32_t firmwareKind = deviceSlot.device.info.firmwareKind.load();
    bool final = false;
    switch (ChoosePassStep(record, firmwareKind, imageNumber_, loadAddress_)) {
        case PassStep::RefuseKind:
            SetBits(index, kRefusedKind);
            final = true;
            break;
        case PassStep::RefuseBootLoader:
            SetBits(index, kRefusedBootLoader);
            final = true;
            break;
        case PassStep::RefuseLoadAddress:
            SetBits(index, kRefusedLoadAddress);
            final = true;
            break;
        case PassStep::EnterBootLoader:
            final = Step1(index, slot);
            break;
        case PassStep::Protect:
            final = Step2(index, slot);
            break;
        case PassStep::Program:
            final = Step3(index, slot);
            break;
        case PassStep::Test:
            final = Step4(index, slot, record.handle);
            break;
        case PassStep::NothingToDo:
            SetBits(index, kNothingToDo);
            final = true;
            break;
    }
    // Every step ends here, failed or not. The device is closed before kPassAgain is set and
    // running drops, so no scan can open it again while this pass still holds it.
    CloseDevice(record.handle, kCloseOptions);
    {
        std::lock_guard lock(mutex_);
        BatchRecord& kept = records_[index];
        kept.handle = 0;
        if (final) {
            kept.finishedMs = NowMs();
        } else {
            // A pass that is not final always asks for another, which is also how a failed step
            // gets repeated.
            kept.state |= kPassAgain;
        }
    }
    runningPasses_.fetch_sub(1);
    passes_[index].running.store(false);
}

// Whether the restart worked shows at the next open: if the device then runs its boot loader,
// ChoosePassStep moves on, otherwise this step comes again.
bool BatchStation::Step1(int index, int slot) {
    SetBits(index, kStep1);
    // The device falls silent while it restarts: the worker must not stream into that.
    Devices().slots[slot].connection.outputMode.store(kOutputRequestsOnly);
    RestartInto(slot, firmware::kRestartBootLoaderGuard);
    return false;
}

// The results of both calls are not kept, because StartPass reads the protection level anew at the
// next open. Still at 0, the device gets this step again; at 1, it goes on to step 3.
bool BatchStation::Step2(int index, int slot) {
    SetBits(index, kStep2, kStep1);
    Devices().slots[slot].connection.outputMode.store(kOutputRequestsOnly);
    FlashUnlock(slot, kUnlockRetries);
    SetReadProtection(slot, kBatchWantedProtection);
    return false;
}

bool BatchStation::Step3(int index, int slot) {
    // ChoosePassStep tests the address only on a first pass. A record beyond that would go
    // unchecked if Start had loaded another file in the meantime.
    if (!BatchLoadAddressFits(loadAddress_)) {
        // Pages are erased from index 2 on: programming from another address would write
        // over pages never erased, or over the boot loader. Nothing is touched.
        SetBits(index, kRefusedLoadAddress, kStep2 | kStep1);
        return true;
    }
    SetBits(index, kStep3 | kProgramming, kStep2 | kStep1);
    Devices().slots[slot].connection.outputMode.store(kOutputRequestsOnly);
    // The whole programmed length of the load buffer, with the image's DataSet sealed into
    // both of its places.
    std::vector<uint8_t> work(image_, image_ + kBatchProgramLength);
    // Sealing changes the bytes, so it is done in this pass's own copy; image_ is shared with
    // passes that may run at the same time. The second place is copied after sealing, so both hold
    // the same block.
    SealConfigBlock(work.data() + kImageCopyAOffset);
    std::memcpy(work.data() + kImageCopyBOffset, work.data() + kImageCopyAOffset, kConfigBlockSize);
    // The range handed over is 491520 bytes (0x78000) from 0x08008000, so it ends just before
    // 0x08080000. A load address of 0 has to be replaced here, since the plan derives flash
    // addresses from it.
    const FlashPlan plan =
        PlanImage(Devices().slots[slot].device.hardwareKind, work.data(),
                  loadAddress_ == 0 ? kDefaultLoadAddress : loadAddress_, kBatchProgramLength);
    {
        std::lock_guard lock(mutex_);
        // Set anew at each attempt, so the progress of a repeated step 3 starts again from 0.
        records_[index].planned = plan.bytesToProgram;
        records_[index].programmed = 0;
    }
    // Any result but success stops: the device stays in its boot loader without bit 0x08 and
    // the next pass repeats this step.
    int result = FlashUnlock(slot, kUnlockRetries);
    uint64_t programmed = 0;
    for (int page : plan.order) {
        const PlannedPage& planned = plan.pages[page];
        // Also catches a failed unlock, in which case no page is erased.
        if (result != kCommandOk) {
            break;
        }
        // A page the plan leaves out is neither erased nor programmed and keeps its contents.
        if (!planned.program) {
            continue;
        }
        // The page is erased once, then filled slice by slice: 131072 bytes take 8 slices, while
        // 20000 would take one of 16384 and one of 3616. A failed erase skips the slices, and a
        // failed slice ends the page.
        result = ErasePage(slot, planned.eraseCode, kEraseAttempts, kEraseOptions);
        for (size_t offset = 0; result == kCommandOk && offset < planned.size;
             offset += kProgressSlice) {
            const size_t slice = std::min(kProgressSlice, planned.size - offset);
            result = ProgramFlash(slot, planned.source + offset, slice,
                                  planned.address + static_cast<uint32_t>(offset));
            if (result == kCommandOk) {
                programmed += slice;
                std::lock_guard lock(mutex_);
                records_[index].programmed = programmed;
            }
        }
    }
    // The application is started only when all planned pages were written; a partly written image
    // is never restarted into.
    if (result == kCommandOk) {
        RestartInto(slot, firmware::kRestartApplicationGuard);
    }
    std::lock_guard lock(mutex_);
    BatchRecord& record = records_[index];
    record.lastResult = result;
    if (result == kCommandOk) {
        // Setting the target to the image number lets ChoosePassStep pick the test once the device
        // reports that number. Together with kProgrammed it is written only on success.
        record.target = imageNumber_;
        record.state |= kProgrammed;
    }
    // Cleared on failure too, or Flashing would stay true and the record would never age. The pass
    // is not final either way, since the test still has to follow.
    record.state &= ~kProgramming;
    return false;
}

bool BatchStation::Step4(int index, int slot, int handle) {
    BatchRecord record;
    {
        std::lock_guard lock(mutex_);
        record = records_[index];
    }
    // Without a card no directory is tried and neither card bit is set; the texts then report the
    // missing card from the status word.
    if ((record.statusWord & kStatusCardPresent) != 0) {
        wire::FileRecordSizes sizes;
        const uint8_t variant = Devices().slots[slot].device.fileSystemVariant;
        std::vector<uint8_t> directory(FileRecordSizesOf(variant, sizes)
                                           ? sizes.directory
                                           : wire::kLargeFileRecords.directory);
        const bool readable = SD_OpenDir(slot, variant, "", directory.data()) == kFileSuccess;
        SetBits(index, readable ? kCardReadable : kCardError);
    }
    bool final = false;
    if ((record.state & kProgrammed) != 0) {
        // Kinds 3 to 5 get two control records instead of a picture. They never receive
        // kPictureShown, so Stop does not open them.
        if (record.hardwareKind < 3 || record.hardwareKind > 5) {
            std::vector<LaserPoint> picture(kTestPicturePoints);
            UnpackTestPicture(picture.data());
            WriteFrame(handle, picture.data(), kTestPicturePoints, kTestPicturePointsPerSecond, 0);
            // The picture must both play and be acknowledged in full before kPictureShown is set,
            // which is what Stop looks for. Each wait has its own 2000 ms, so this can take about
            // 4 seconds. The test counts as done either way.
            if (WaitForLastFrame(handle, kTestWaitMs) &&
                WaitForAcknowledgement(slot, kTestWaitMs)) {
                SetBits(index, kPictureShown);
            }
        } else {
            ControlRecord sampler;
            sampler.targetState = kSamplerState;
            SendControl(slot, sampler);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSamplerSettleMs));
            ControlRecord dmxInput;
            dmxInput.dmxAuxSize = kDmxInputSize;
            dmxInput.dmxOutputSize = kDmxInputSize;
            dmxInput.dmxInput = kDmxInputStart;
            SendControl(slot, dmxInput);
        }
        SetBits(index, kTestDone, kStep3);
        final = true;
    } else {
        // The record was not marked as programmed, so no test output was sent. Setting the bit
        // makes the next pass open with kBatchOpenOptionsProgrammed and run the output part.
        SetBits(index, kProgrammed, kStep3);
    }
    return final;
}

std::string BatchStation::StatusText() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::vector<BatchRow> BatchStation::Rows() {
    std::lock_guard lock(mutex_);
    std::vector<BatchRow> rows;
    for (int i = 0; i < kBatchRecords; ++i) {
        if (records_[i].presence == 0) {
            continue;
        }
        BatchRow row;
        row.record = records_[i];
        // Reports each finish exactly once: the first call after it returns true for the row and
        // later ones false, until the record is used for a new device. A caller that drops the
        // rows loses that signal.
        if (records_[i].finishedMs != 0 && !finishedSeen_[i]) {
            row.finishedSinceLastLook = true;
            finishedSeen_[i] = true;
        }
        rows.push_back(row);
    }
    return rows;
}

bool BatchStation::Flashing() const {
    std::lock_guard lock(mutex_);
    // The bit is up from the start of Step3, so unlocking and planning count as flashing too.
    return std::any_of(std::begin(records_), std::end(records_),
                       [](const BatchRecord& r) { return (r.state & kProgramming) != 0; });
}

int BatchStation::Stop() {
    // The order matters: scans must stop starting passes before the running ones are waited for,
    // and a device must be released by its pass before Darken opens it.
    started_ = false;
    WaitForPasses();
    int confirmed = 0;
    for (int i = 0; i < kBatchRecords; ++i) {
        bool lit = false;
        {
            std::lock_guard lock(mutex_);
            lit = (records_[i].state & kPictureShown) != 0;
        }
        // An unconfirmed device keeps its bit, so another Stop tries it again. Devices are handled
        // one after the other, each with up to three waits of 2000 ms.
        if (lit && Darken(i)) {
            SetBits(i, 0, kPictureShown);
            ++confirmed;
        }
    }
    return confirmed;
}

// Opens the device from its last stored discovery answer, without a new scan. found_ is copied
// under the lock because StartPass writes it there.
bool BatchStation::Darken(int index) {
    FoundDevice device;
    {
        std::lock_guard lock(mutex_);
        device = found_[index];
    }
    const DeviceHandle handle = OpenDevice(RecordOf(device), 0, kBatchOpenOptionsProgrammed);
    if (handle == 0) {
        return false;
    }
    // Each open numbers its stream buffers afresh, and the device reports the buffer it plays by
    // that number: the picture went out as the test pass's second buffer (after the open's
    // blank) and still plays under it. A second blank, written once the first went out, carries
    // a number the picture never had. It counts as confirmed once the device acknowledged all
    // of it: a buffer whose time came may pass for playing before the device holds it.
    BlankOutput(handle);
    WaitForLastFrame(handle, kTestWaitMs);
    // The outcome of the first blank is ignored and this second one alone decides. If it is not
    // accepted, the waits are skipped.
    const bool dark = BlankOutput(handle) == kBlankAccepted &&
                      WaitForLastFrame(handle, kTestWaitMs) &&
                      WaitForAcknowledgement(SlotOfDevice(handle), kTestWaitMs);
    CloseDevice(handle, kCloseOptions);
    return dark;
}

// Call it without holding mutex_, which a pass needs in order to end, and from the thread that
// scans, since StartPass replaces these thread objects. A second call finds nothing to join, so
// Stop followed by the destructor works.
void BatchStation::WaitForPasses() {
    for (Pass& pass : passes_) {
        if (pass.thread.joinable()) {
            pass.thread.join();
        }
    }
}

}  // namespace vorix::maintenance
