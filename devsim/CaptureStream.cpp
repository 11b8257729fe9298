/*
 * Turns the passing of steady time into capture datagrams. Pump works out from the start time
 * which packets are due, and Produce fills each one from the signal and draws its faults: the
 * packet is sent, parked in held_ under a release time, or entered in lost_. Pump then releases
 * what is due from held_. Fault decisions share one random sequence, so adding or moving a draw
 * changes what a given seed produces.
 */
#include "devsim/CaptureStream.h"

#include <algorithm>

namespace vorix::devsim {
namespace {

constexpr uint16_t kMostPacked = 200;    // 44 + 200 x 6 = 1,244 bytes
constexpr uint16_t kMostExtended = 172;  // 44 + 172 x 9 = 1,592 bytes: fits 1,600
constexpr uint32_t kUnknownFormat = 5;

}  // namespace

// A sample count of 0 or above the limit becomes the limit, so 500 packed samples become 200. Both
// buffers are sized once for a full packet and reused by Produce.
CaptureStream::CaptureStream(const CaptureSettings& settings, uint64_t seed)
    : settings_(settings), random_(seed) {
    signal_.startIndex = settings.startIndex;
    signal_.darkLeadIn = settings.darkLeadIn;
    signal_.elementSize = settings.elementSize == 9 ? 9 : 6;
    const uint16_t most = signal_.elementSize == 9 ? kMostExtended : kMostPacked;
    perPacket_ = settings.samplesPerPacket == 0 ? most : std::min(settings.samplesPerPacket, most);
    nextIndex_.store(settings.startIndex, std::memory_order_relaxed);
    plain_.resize(size_t{perPacket_} * signal_.elementSize);
    packet_.resize(wire::kCaptureHeaderLength + plain_.size());
}

void CaptureStream::Start(uint32_t address, uint64_t nowNs, uint32_t deviceMs) {
    // Only a restart after Stop skips indices: a pause of 2 s at 30,000 samples per second skips
    // 60,000.
    if (started_ && !running_) {
        // The device's sample clock ran on while nothing was sent.
        const uint64_t missed = (nowNs - stoppedNs_) * settings_.samplesPerSecond / 1'000'000'000u;
        nextIndex_.store(nextIndex_.load(std::memory_order_relaxed) + static_cast<uint32_t>(missed),
                         std::memory_order_relaxed);
    }
    address_ = address;
    running_ = true;
    started_ = true;
    startNs_ = nowNs;
    startDeviceMs_ = deviceMs == 0 ? 1 : deviceMs;
    packetsSinceStart_ = 0;
}

void CaptureStream::Stop(uint64_t nowNs) {
    // A second Stop must keep the first stop time, or the skip in Start would leave out part of
    // the pause.
    if (running_) {
        running_ = false;
        stoppedNs_ = nowNs;
    }
    for (const auto& [due, held] : held_) {
        Lose(held.firstIndex, held.count);
    }
    held_.clear();
}

// A packet is due once its last sample is taken, hence packet + 1. Counting from startNs_ keeps
// rounding from adding up: with 200 samples at 30,000 per second, packet 0 is due after 6,666,666
// ns and packet 2 after exactly 20,000,000.
uint64_t CaptureStream::PacketDueNs(uint64_t packet) const {
    return startNs_ + (packet + 1) * perPacket_ * 1'000'000'000u / settings_.samplesPerSecond;
}

uint64_t CaptureStream::NextDueNs() const {
    uint64_t due = running_ ? PacketDueNs(packetsSinceStart_) : 0;
    if (!held_.empty() && (due == 0 || held_.begin()->first < due)) {
        due = held_.begin()->first;
    }
    return due;
}

// Shares of 0 or less and of 1 or more use up no random number, so a switched-off fault does not
// shift the other draws.
bool CaptureStream::Draw(double share) {
    if (share <= 0.0) {
        return false;
    }
    return share >= 1.0 || std::uniform_real_distribution<double>(0.0, 1.0)(random_) < share;
}

void CaptureStream::Lose(uint32_t firstIndex, uint16_t count) {
    std::lock_guard lock(lostMutex_);
    if (!lost_.empty() && lost_.back().firstIndex + lost_.back().count == firstIndex) {
        lost_.back().count += count;
    } else {
        lost_.push_back({firstIndex, count});
    }
}

// A repeat can be lost after later packets, so adjoining runs may be logged apart: {1200, 200}
// then {1000, 200} becomes {1000, 400}.
std::vector<LostSamples> CaptureStream::lostForGood() const {
    std::lock_guard lock(lostMutex_);
    std::vector<LostSamples> sorted = lost_;
    std::sort(sorted.begin(), sorted.end(), [](const LostSamples& a, const LostSamples& b) {
        return a.firstIndex < b.firstIndex;
    });
    std::vector<LostSamples> lost;
    for (const LostSamples& run : sorted) {
        if (!lost.empty() && lost.back().firstIndex + lost.back().count == run.firstIndex) {
            lost.back().count += run.count;
        } else {
            lost.push_back(run);
        }
    }
    return lost;
}

void CaptureStream::Produce(uint64_t dueNs, const FaultSwitches& faults, const Send& send) {
    const uint32_t first = nextIndex_.load(std::memory_order_relaxed);
    const size_t size = signal_.elementSize;
    for (uint16_t s = 0; s < perPacket_; ++s) {
        signal_.Sample(first + s, plain_.data() + size_t{s} * size);
    }
    wire::CapturePacketHeader header;
    // Sequence and index move on before any fault is drawn, so a dropped packet leaves a gap in
    // both.
    header.sequence = ++sequence_;
    header.timeMs = startDeviceMs_ + static_cast<uint32_t>((dueNs - startNs_) / 1'000'000u);
    header.firstIndex = first;
    header.count = perPacket_;
    const uint32_t format = size == 9 ? wire::kCaptureFormatExtended : wire::kCaptureFormatPacked;
    header.flags = wire::CaptureFlags(format, false);
    nextIndex_.store(first + perPacket_, std::memory_order_relaxed);
    samplesProduced_.fetch_add(perPacket_, std::memory_order_relaxed);

    size_t length = 0;
    if (Draw(faults.sampleBadFormat())) {
        header.flags = wire::CaptureFlags(kUnknownFormat, false);
        length = wire::BuildCapturePacket(packet_.data(), header, plain_.data(), size);
        Lose(first, perPacket_);
    } else if (Draw(faults.sampleShort())) {
        length = wire::BuildCapturePacket(packet_.data(), header, plain_.data(), size);
        // The header still claims every sample, but only half follow: 200 packed samples are cut
        // to 44 + 100 x 6 = 644 bytes.
        length = wire::kCaptureHeaderLength + (perPacket_ / 2) * size;
        Lose(first, perPacket_);
    } else if (Draw(faults.sampleLoss())) {
        // A negative repeat time means no second chance. Otherwise the loss is logged only if the
        // repeat is not sent either.
        const int repeatMs = faults.sampleRepeatMs();
        if (repeatMs < 0) {
            Lose(first, perPacket_);
            return;
        }
        header.flags = wire::CaptureFlags(format, true);
        Held repeat{true, first, perPacket_, {}};
        length = wire::BuildCapturePacket(packet_.data(), header, plain_.data(), size);
        repeat.bytes.assign(packet_.begin(), packet_.begin() + static_cast<long>(length));
        held_.emplace(dueNs + uint64_t(repeatMs) * 1'000'000u, std::move(repeat));
        return;
    } else {
        length = wire::BuildCapturePacket(packet_.data(), header, plain_.data(), size);
    }
    const uint32_t depth = faults.sampleReorder();
    const uint32_t periods =
        depth == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, depth)(random_);
    if (periods == 0) {
        send(packet_.data(), length);
        packetsSent_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Held late{false, first, perPacket_, {}};
    late.bytes.assign(packet_.begin(), packet_.begin() + static_cast<long>(length));
    const uint64_t periodNs = uint64_t{perPacket_} * 1'000'000'000u / settings_.samplesPerSecond;
    held_.emplace(dueNs + periods * periodNs, std::move(late));
}

void CaptureStream::Pump(uint64_t nowNs, const FaultSwitches& faults, const Send& send) {
    // A late call catches up on every overdue packet. This loop comes first because Produce may
    // park packets that are already due, which the loop below then releases.
    while (running_ && PacketDueNs(packetsSinceStart_) <= nowNs) {
        const uint64_t due = PacketDueNs(packetsSinceStart_);
        ++packetsSinceStart_;
        Produce(due, faults, send);
    }
    while (!held_.empty() && held_.begin()->first <= nowNs) {
        Held& held = held_.begin()->second;
        // A repeat faces the loss draw again: at a share of 0.1 about 1 packet in 100 is lost for
        // good. Packets held for reordering skip it.
        if (held.repeat && Draw(faults.sampleLoss())) {
            Lose(held.firstIndex, held.count);
        } else {
            send(held.bytes.data(), held.bytes.size());
            packetsSent_.fetch_add(1, std::memory_order_relaxed);
        }
        held_.erase(held_.begin());
    }
}

}  // namespace vorix::devsim
