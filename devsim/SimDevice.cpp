/*
 * Takes one datagram at a time through the simulated firmware: power and size checks, a pending
 * restart, discovery, removal of the protection, execution, and protection of the reply.
 * HandleDatagram owns this order, and ExecuteRequest passes known commands to the parts that keep
 * their state. config_ is live state as well as settings: firmware, application date and device
 * state change while the device runs. headerLength_ must therefore be derived again whenever the
 * running firmware or its date changes.
 */
#include "devsim/SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "devicelink/ByteOrder.h"
#include "devicelink/ControlPackets.h"
#include "devicelink/DiscoveryPacket.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/SystemPackets.h"

namespace vorix::devsim {
namespace {

// Firmware dates from which the information reply carries a field (the computer reads each
// field only from such firmware, so older firmware leaves the place zero).
constexpr uint32_t kHardwareIdAfter = 2014082200;
// From includes the date itself and After excludes it. With the default application date
// 2018100100 the reply carries the hardware id and colour channels but no DMX port mode.
constexpr uint32_t kColourChannelsFrom = 2018091702;
constexpr uint32_t kDmxPortModeAfter = 2020110001;

// The echo reply has 32 bits per counter, so values wrap: a count of 4294967297 is sent as 1.
uint32_t Low32(const std::atomic<uint64_t>& counter) {
    return static_cast<uint32_t>(counter.load(std::memory_order_relaxed));
}

// The boot loader only knows what flashing needs; everything else goes unanswered there.
bool BootLoaderKnows(uint8_t command) {
    // ExecuteRequest asks this before its own switch, so a command missing here counts as unknown
    // in the boot loader even when the application handles it. Discovery is absent because
    // HandleDatagram answers it earlier.
    switch (command) {
        case wire::kKeepAlive:
        case wire::kDeviceInfo:
        case wire::kMemoryWrite:
        case wire::kMemoryRead:
        case wire::kSystem:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Members are initialised in declaration order. config_ comes first because later initialisers
// read it, and memory_ and restart_ must precede flash_, which receives both.
SimDevice::SimDevice(SimDeviceConfig config)
    : config_(std::move(config)),
      headerLength_(ReplyHeaderLengthForDate(RunningFirmwareDate(config_))),
      packetKey_(firmware::kPacketKeyWords),
      memory_(config_),
      restart_(config_.restartSilenceMs),
      flash_(memory_, restart_, config_),
      control_(config_.state,
               static_cast<uint8_t>(config_.dipState < 0 ? config_.state : config_.dipState)),
      stream_(PointLayout{config_.hardwareKind, config_.hardwareId},
              config_.hardwareKind == 2 ? 28'000'000u : 24'000'000u),
      samples_(config_.keptSamples),
      dmx_(memory_.dmxOutputAddress()),
      files_(SdCardConfig{config_.sdCardFolder, false, config_.sdCapacityMiB},
             config_.fileSystemVariant, config_.sdFormatPolls) {
    keystream_.Reset();
    // counters() may run on another thread while config_ is plain data, so the state set here, in
    // AnswerControl and in Awake is mirrored in this atomic.
    deviceState_.store(config_.state, std::memory_order_relaxed);
    dmx_.SetInput(config_.dmxInput);
    dmx_.CountInputs(config_.dmxInputCounter);
    if (config_.clock) {
        // An injected clock drives the player as well as NowMs, scaled from milliseconds to
        // nanoseconds: 5 becomes 5,000,000.
        stream_.player().SetClock([clock = config_.clock] { return clock() * 1'000'000ull; });
    }
    if (config_.neverProgrammed ||
        (!config_.flashFile.empty() && memory_.KeepFlashIn(config_.flashFile))) {
        PowerOn();
    }
}

void SimDevice::PowerOn() {
    // The order of these steps matters: the firmware decides whether the number in flash is read
    // at all, and that number may replace the date from which the header length follows.
    config_.firmware = memory_.flashChanged() || config_.neverProgrammed
                           ? RunningFirmware::BootLoader
                           : RunningFirmware::Application;
    TakeFirmwareNumberFromFlash();
    headerLength_ = ReplyHeaderLengthForDate(RunningFirmwareDate(config_));
}

void SimDevice::PowerOnWithFlashOf(const SimDevice& cut) {
    // PowerOn judges this flash and reads its firmware number, so it must be taken over first.
    memory_.TakeFlashFrom(cut.memory_);
    PowerOn();
}

void SimDevice::RecordExchange(const wire::CommonHeader& header, size_t length) {
    if (!config_.recordExchanges) {
        return;
    }
    ExchangeRecord record;
    record.command = header.command;
    wire::SystemRequest command;
    if (header.command == wire::kSystem && wire::ParseSystemRequest(scratch_, length, command)) {
        record.sub = command.sub;
        record.p1 = command.p1;
        record.p2 = command.p2;
    }
    exchangeLog_.push_back(record);
}

DeviceAnswer SimDevice::CutPower(const wire::CommonHeader& header, size_t length, uint8_t* out) {
    // RequestLost skips execution altogether. The other two kinds run the command but drop its
    // reply, since the answer returned below has length 0 whatever was written to out.
    if (config_.powerCut != PowerCut::RequestLost) {
        wire::SystemRequest command;
        if (config_.powerCut == PowerCut::HalfDone && header.command == wire::kSystem &&
            wire::ParseSystemRequest(scratch_, length, command) &&
            (command.sub == wire::kPageErase || command.sub == wire::kProgramFlash)) {
            // flash_ must be told before the command runs. Requests other than an erase or program
            // skip this and are carried out in full.
            flash_.HalfDoneNext();
        }
        ExecuteRequest(header, scratch_, length, out);
    }
    poweredOff_.store(true, std::memory_order_relaxed);
    return {};
}

bool SimDevice::extendedInfo() const {
    // The extended layout is what second-generation hardware reports; it only exists with the
    // 32-byte header (a 24-byte header has no extended reply length).
    return config_.hardwareKind == 2 && headerLength_ == kReplyHeaderLengthVariant1;
}

DeviceAnswer SimDevice::HandleDatagram(const uint8_t* in, size_t length, uint8_t* out) {
    received_.fetch_add(1, std::memory_order_relaxed);
    // The length test must come before the copy into scratch_, which holds kMaxDatagram bytes. Its
    // lower bound also keeps the subtraction in AnswerKeepAlive from wrapping.
    if (poweredOff_.load(std::memory_order_relaxed) || length < wire::kCommonHeaderLength ||
        length > kMaxDatagram) {
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    // Awake can complete a restart, which resets the connection key and header length, so it has
    // to run before this datagram is unprotected or answered.
    if (!Awake()) {
        // Restarting: the datagram is lost, discovery included.
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    std::memcpy(scratch_, in, length);

    wire::CommonHeader header;
    wire::ParseCommonHeader(scratch_, length, header);
    // Discovery is recognised before the protection is removed. A packet that only looks like
    // discovery and fails to parse goes on as an ordinary request.
    if (header.command == wire::kDiscovery && header.descriptor == 0) {
        uint16_t answerPort = 0;
        if (ParseDiscoveryRequest(scratch_, length, answerPort)) {
            return {BuildDiscoveryAnswer(out), answerPort};
        }
    }

    if (!UnprotectRequest(scratch_, length, Protection())) {
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    wire::ParseCommonHeader(scratch_, length, header);
    // A read dropped here returns before the exchange count and log, so it does not bring a
    // configured power cut nearer.
    if (header.command == wire::kSetupBlock && silentSetupReads_.load(std::memory_order_relaxed)) {
        wire::SetupRequest setup;
        if (wire::ParseSetupRequest(scratch_, length, setup) &&
            setup.sub == wire::kSetupReadBlock) {
            ignored_.fetch_add(1, std::memory_order_relaxed);
            return {};
        }
    }
    if (header.replyRequested()) {
        RecordExchange(header, length);
        // fetch_add returns the old count, hence the + 1. With powerCutAt 3, two requests pass and
        // the third is struck; 0 does not match because counting starts at 1.
        if (exchanges_.fetch_add(1, std::memory_order_relaxed) + 1 == config_.powerCutAt) {
            return CutPower(header, length, out);
        }
    }
    // A command takes effect whether or not its sender wants to hear back (stream, sample and
    // DMX packets often do not); only the reply is held back.
    const size_t replyLength = ExecuteRequest(header, scratch_, length, out);
    // unansweredCommand defaults to -1, which no command byte equals. A command withheld this way
    // has still taken effect and counts as silent.
    if (!header.replyRequested() || header.command == config_.unansweredCommand) {
        silent_.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    if (replyLength == 0) {
        return {};
    }
    if (headerLength_ == kReplyHeaderLengthVariant1) {
        stream_.player().ReplySent();  // the repetition flag went out with this reply
    }
    ProtectReply(out, replyLength, header.replyBits(), Protection());
    answered_.fetch_add(1, std::memory_order_relaxed);
    return {replyLength, 0};
}

size_t SimDevice::ExecuteRequest(const wire::CommonHeader& header, const uint8_t* request,
                                 size_t length, uint8_t* out) {
    // Built before the command runs, so it shows the state from before it. AnswerControl gets only
    // the counter and builds its own header after the change.
    const ReplyHeader replyHeader = MakeReplyHeader(header.counter);
    if (config_.firmware == RunningFirmware::BootLoader && !BootLoaderKnows(header.command)) {
        unknownCommands_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    switch (header.command) {
        case wire::kKeepAlive:
            return AnswerKeepAlive(replyHeader, request, length, out);
        case wire::kDeviceInfo:
            return AnswerDeviceInfo(replyHeader, request, length, out);
        case wire::kMemoryWrite:
            // DMX output values arrive as memory writes, so they must be picked out before the
            // general write handler sees them.
            if (memoryCommands_.IsDmxOutputWrite(header, request, length)) {
                return AnswerDmxOutput(header, replyHeader, request, length, out);
            }
            return memoryCommands_.AnswerWrite(replyHeader, headerLength_, request, length, out);
        case wire::kMemoryRead:
            return memoryCommands_.AnswerRead(replyHeader, headerLength_, request, length, out);
        case wire::kSystem:
            return flash_.Answer(replyHeader, headerLength_, request, length, NowMs(), out);
        case wire::kControl:
            return AnswerControl(header.counter, request, length, out);
        case wire::kSetupBlock:
            return setupBlock_.Answer(replyHeader, headerLength_, request, length, out);
        case wire::kFileSystem:
            return AnswerFileCommand(replyHeader, request, length, out);
        case wire::kStreamFragment:
            return AnswerStream(header, request, length, out);
        case wire::kSampleBlock:
            return TakeSampleBlock(request, length);
        default:
            // The firmware stays silent on commands it does not implement; the computer sees a
            // time-out, exactly as with a lost datagram.
            unknownCommands_.fetch_add(1, std::memory_order_relaxed);
            return 0;
    }
}

size_t SimDevice::AnswerKeepAlive(const ReplyHeader& replyHeader, const uint8_t* request,
                                  size_t length, uint8_t* out) {
    if (length == wire::kCommonHeaderLength) {
        keepAlives_.fetch_add(1, std::memory_order_relaxed);
        wire::CommonHeader header;
        wire::ParseCommonHeader(request, length, header);
        return AnswerWithDmxInput(header.replyOption(), replyHeader, out);
    }
    // Command 0 with a payload is the echo test; its reply must still fit the answer buffer.
    if (headerLength_ + (length - wire::kCommonHeaderLength) > kMaxAnswer) {
        // The echo outgrows the request when the reply header is longer than the request's, so a
        // request of legal size can still be refused here.
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    const uint32_t counters[4] = {Low32(received_), Low32(answered_), Low32(ignored_),
                                  Low32(unknownCommands_)};
    return wire::BuildEchoReply(out, replyHeader, headerLength_, counters, request, length);
}

size_t SimDevice::AnswerDeviceInfo(const ReplyHeader& replyHeader, const uint8_t* request,
                                   size_t length, uint8_t* out) {
    wire::InfoRequest infoRequest;
    if (!wire::ParseInfoRequest(request, length, infoRequest)) {
        ignored_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // In the boot loader the dated fields below follow bootLoaderDate; its default 2012031000
    // leaves out all three.
    const uint32_t date = RunningFirmwareDate(config_);
    wire::InfoReply info;
    info.bootLoaderDate = config_.bootLoaderDate;
    info.applicationDate = config_.applicationDate;
    info.firmwareKind = FirmwareKindValue(config_.firmware);
    // The words travel masked. The masked third word, not the configured one, also becomes part of
    // connectionKey_ below.
    for (size_t i = 0; i < 3; ++i) {
        info.identity[i] = config_.identity[i] ^ firmware::kIdentityMask;
    }
    info.ramAddress = config_.ramStagingAddress;
    info.connectionKeyWord = config_.connectionKeyWord;
    // The low ten bits are the switches and bit 10 is the card: switches 0x005 with a card present
    // give 0x0405.
    info.copied46 = static_cast<uint16_t>((config_.dipSwitches & kInfoDipSwitchMask) |
                                          (files_.card().present() ? kInfoCardPresent : 0));
    const bool extended = extendedInfo();
    if (extended) {
        // The kind sits in the low half and the companion value in the high half: 2 and 256 give
        // 0x01000002.
        info.hardwareKindWord =
            config_.hardwareKind | (static_cast<uint32_t>(config_.companionValue) << 16);
        info.streamAreaAddress = config_.streamParameterArea;
        info.rawTemperature = config_.temperatureRaw;
        info.configBytes = static_cast<uint16_t>(config_.configurationBytes[0] |
                                                 (config_.configurationBytes[1] << 8));
    }
    if (date > kHardwareIdAfter) {
        info.hardwareId = config_.hardwareId;
    }
    if (date >= kColourChannelsFrom) {
        info.colourChannelByte = config_.colourChannels & 0x0F;
    }
    if (date > kDmxPortModeAfter) {
        info.dmxPortModeByte = config_.dmxPortMode ? 1 : 0;
    }
    const size_t replyLength =
        wire::BuildInfoReply(out, replyHeader, headerLength_, info, extended);
    // The computer assembles the same key from this exchange once it has read the reply; the
    // reply itself still goes out under the previous key.
    connectionKey_ = {packetKey_[0], info.identity[2], infoRequest.clientRandom,
                      config_.connectionKeyWord};
    return replyLength;
}

size_t SimDevice::AnswerControl(uint32_t counter, const uint8_t* request, size_t length,
                                uint8_t* out) {
    ControlRecord record;
    if (!wire::ParseControlRequest(request, length, record)) {
        return 0;
    }
    // config_.state must be set before the reply header is built, because StatusHigh reads it
    // there.
    config_.state = control_.Apply(record, NowMs());
    deviceState_.store(config_.state, std::memory_order_relaxed);
    if (record.networkMode == control::kEnterNetworkMode) {
        stream_.StartSession();
    }
    // The reply already reports the state the record switched to.
    return wire::BuildReply(out, MakeReplyHeader(counter), headerLength_, nullptr, 0);
}

// No timer drives a restart: it moves on only when a datagram or discovery answer brings a call
// here. The call that finds it finished resets the device and returns true, so that same datagram
// is served by the new firmware.
bool SimDevice::Awake() {
    switch (restart_.Advance(NowMs())) {
        case FirmwareRestart::Phase::Running:
            return true;
        case FirmwareRestart::Phase::Silent:
            return false;
        case FirmwareRestart::Phase::Restarted:
            break;
    }
    // A fresh start of the target firmware: its own reply header, a new connection, flash
    // locked, control and setup values as after power-up, nothing playing. RAM and flash keep
    // their content.
    config_.firmware = restart_.target();
    // Only an application start settles the flash and ends the never-programmed state, after which
    // discovery reports a firmware number instead of 0xFFFFFFFF.
    if (config_.firmware == RunningFirmware::Application) {
        memory_.FlashSettled();
        config_.neverProgrammed = false;
    }
    TakeFirmwareNumberFromFlash();
    headerLength_ = ReplyHeaderLengthForDate(RunningFirmwareDate(config_));
    keystream_.Reset();
    connectionKey_ = {};
    flash_.Restarted();
    setupBlock_.Restarted();
    control_.Restarted();
    stream_.Restarted();
    // Read back after control_.Restarted(), so that reply headers show the state control starts
    // with and not the one from before the restart.
    config_.state = control_.deviceState();
    deviceState_.store(config_.state, std::memory_order_relaxed);
    return true;
}

void SimDevice::TakeFirmwareNumberFromFlash() {
    // The application reports the number its image carries; an erased word means no image
    // was flashed and the configured date stands.
    uint8_t word[4];
    // The boot loader skips this and leaves the application date as it was. The word lies at
    // 0x08008000 + 392 = 0x08008188.
    if (config_.firmware == RunningFirmware::Application &&
        memory_.Read(kApplicationImageAddress + kFirmwareNumberOffset, 4, word)) {
        const uint32_t number = GetU32(word);
        if (number != 0xFFFFFFFFu) {
            config_.applicationDate = number;
        }
    }
}

// Restart, flash and control are all handed this one time, so an injected clock steps them
// together. Only differences between two readings mean anything.
uint64_t SimDevice::NowMs() const {
    if (config_.clock) {
        return config_.clock();
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

size_t SimDevice::BuildDiscoveryAnswer(uint8_t* out) {
    // Callers can reach this without HandleDatagram, so the power and restart checks are repeated.
    if (poweredOff_.load(std::memory_order_relaxed) || !Awake()) {
        return 0;
    }
    DiscoveryAnswerFields fields;
    fields.statusHigh = StatusHigh();
    // A device that never ran an application has no firmware number yet.
    fields.versionWords[0] = config_.neverProgrammed ? 0xFFFFFFFFu : RunningFirmwareDate(config_);
    // The second version word names the boot loader, which stays the same across updates of
    // the application.
    fields.versionWords[1] = config_.bootLoaderDate;
    std::copy(config_.identity.begin(), config_.identity.end(), fields.identity);
    fields.hardwareId = config_.hardwareId;
    std::memcpy(fields.name, config_.name.data(),
                std::min(config_.name.size(), sizeof fields.name));
    // The qualifier picks the free function; without it the name would mean this member.
    const size_t length =
        vorix::BuildDiscoveryAnswer(out, fields, config_.answer == AnswerForm::Long);
    answered_.fetch_add(1, std::memory_order_relaxed);
    discoveryAnswers_.fetch_add(1, std::memory_order_relaxed);
    return length;
}

ReplyHeader SimDevice::MakeReplyHeader(uint32_t counter) {
    ReplyHeader header;
    header.counter = counter;
    header.statusLow = config_.statusLow;
    header.statusHigh = StatusHigh();
    stream_.player().Report(header);  // only the 32-byte header carries these fields
    return header;
}

uint16_t SimDevice::StatusHigh() const {
    // The state takes the top four bits and the flags the lower twelve: flags 0x0A5 with state 3
    // give 0x30A5.
    return static_cast<uint16_t>((config_.deviceFlags & 0x0FFFu) | ((config_.state & 0x0Fu) << 12));
}

SimDeviceCounters SimDevice::counters() const {
    // Each counter is loaded on its own with no ordering between them, so a snapshot taken while
    // the device runs can show a datagram as received before it shows as answered or ignored.
    SimDeviceCounters snapshot;
    snapshot.received = received_.load(std::memory_order_relaxed);
    snapshot.answered = answered_.load(std::memory_order_relaxed);
    snapshot.discoveryAnswers = discoveryAnswers_.load(std::memory_order_relaxed);
    snapshot.ignored = ignored_.load(std::memory_order_relaxed);
    snapshot.unknownCommands = unknownCommands_.load(std::memory_order_relaxed);
    snapshot.silent = silent_.load(std::memory_order_relaxed);
    snapshot.keepAlives = keepAlives_.load(std::memory_order_relaxed);
    snapshot.emptyStreamPackets = emptyStreamPackets_.load(std::memory_order_relaxed);
    snapshot.streamFragments = streamFragments_.load(std::memory_order_relaxed);
    snapshot.completeBuffers = completeBuffers_.load(std::memory_order_relaxed);
    snapshot.dmxOutputWrites = dmxOutputWrites_.load(std::memory_order_relaxed);
    snapshot.lastDmxOutputAtUs = lastDmxOutputAtUs_.load(std::memory_order_relaxed);
    snapshot.sampleBlocks = sampleBlocks_.load(std::memory_order_relaxed);
    snapshot.deviceState = deviceState_.load(std::memory_order_relaxed);
    return snapshot;
}

}  // namespace vorix::devsim
