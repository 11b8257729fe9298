/*
 * Replays a recording on its own thread and can summarize one beforehand by reading it through.
 * The owner thread opens the file and socket, then hands the file to the player thread, which
 * reads, waits, sends and closes it. Stopping raises a flag and an event, then joins, so the dark
 * frames are out before the socket closes. The target list is touched by the owner only while no
 * player thread runs.
 */
#include "artnet/ArtNetPlayer.h"

#include <algorithm>

#include "platform/Clock.h"

namespace vorix::artnet {

VapSummary SummarizeVap(const std::string& path) {
    VapSummary summary;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return summary;
    }
    summary.opened = true;
    VapReader reader;
    summary.headerValid = reader.Start(file);
    if (summary.headerValid) {
        VapRecordHeader header;
        uint8_t data[kMaxRecordedData];
        uint32_t first = 0;
        for (;;) {
            const VapReadResult result = reader.Next(header, data);
            if (result != VapReadResult::Record) {
                summary.cut = result == VapReadResult::Cut;
                break;
            }
            // The first record sets the origin, so a single record gives a duration of 0. Unsigned
            // subtraction keeps the duration right when the 32-bit time wraps once.
            if (summary.records++ == 0) {
                first = header.time;
            }
            summary.durationMs = header.time - first;
            summary.withoutDestination += header.destination == 0 ? 1 : 0;
        }
    }
    std::fclose(file);
    return summary;
}

// The difference is taken modulo 2^32: from 0xFFFFFFF0 to 0x10 is 32 ms. Adding it to a 64-bit due
// time keeps the schedule itself from wrapping.
uint64_t NextDue(uint64_t previousDue, uint32_t previousTime, uint32_t time) {
    return previousDue + static_cast<uint32_t>(time - previousTime);
}

bool SendRecord(DatagramSocket& socket, const VapRecordHeader& record, const uint8_t* data,
                uint32_t fallback, uint16_t port) {
    const uint32_t destination = record.destination != 0 ? record.destination : fallback;
    if (destination == 0) {
        return false;
    }
    uint8_t datagram[kDmxHeaderLength + kMaxDmxData];
    const size_t length = BuildArtDmx(datagram, 0, record.portAddress, data, record.length);
    // Success means the whole datagram was accepted; a record longer than 512 bytes was cut before
    // this, so the built length is compared, not the recorded one.
    return socket.SendTo(datagram, length, destination, port) == static_cast<int>(length);
}

// Keeps each pair of destination and port-address once, so a universe gets one dark frame however
// many records it had.
void PlayedUniverses::Note(uint32_t destination, uint16_t portAddress) {
    for (size_t i = 0; i < count_; ++i) {
        if (targets_[i].destination == destination && targets_[i].portAddress == portAddress) {
            return;
        }
    }
    if (count_ < kCapacity) {
        targets_[count_++] = Target{destination, portAddress};
    }
}

void PlayedUniverses::Darken(DatagramSocket& socket, uint16_t port) const {
    static constexpr uint8_t kDark[kMaxDmxData] = {};
    for (size_t i = 0; i < count_; ++i) {
        // The fallback is 0 because the noted destinations were already resolved when their
        // records were sent.
        SendRecord(socket,
                   VapRecordHeader{0, targets_[i].destination, targets_[i].portAddress,
                                   static_cast<uint16_t>(kMaxDmxData)},
                   kDark, 0, port);
    }
}

bool ArtNetPlayer::Start(const std::string& path, uint32_t fallback, uint32_t bindAddress,
                         uint16_t port) {
    // Joins an earlier player first; assigning to a joinable std::thread would terminate the
    // program.
    Stop();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    if (!socket_.Open() || !socket_.Bind(bindAddress, 0)) {
        socket_.Close();
        std::fclose(file);
        return false;
    }
    stop_.store(false);
    // Stop has just set this event, and a leftover signal would cut the first wait short.
    wake_.Reset();
    sent_.store(0, std::memory_order_relaxed);
    played_ = PlayedUniverses();
    // Stored before the thread starts, or it could overwrite the Finished of a very short play.
    state_.store(PlayState::Playing, std::memory_order_release);
    thread_ = std::thread([this, file, fallback, port] { Play(file, fallback, port); });
    return true;
}

void ArtNetPlayer::Stop() {
    // The flag goes up before the event, so a woken player already sees it.
    stop_.store(true);
    wake_.Set();
    if (thread_.joinable()) {
        thread_.join();
    }
    socket_.Close();
    state_.store(PlayState::Idle, std::memory_order_release);
}

void ArtNetPlayer::Play(std::FILE* file, uint32_t fallback, uint16_t port) {
    VapReader reader;
    if (reader.Start(file)) {
        VapRecordHeader header;
        uint8_t data[kMaxRecordedData];
        const uint64_t start = SystemClock().NowMs();
        uint64_t due = start;
        uint32_t previousTime = 0;
        bool first = true;
        while (reader.Next(header, data) == VapReadResult::Record) {
            // The first record is due at once, whatever its time says. Later ones build on the
            // previous due time, not on the current clock, so a late send does not shift the rest.
            due = first ? start : NextDue(due, previousTime, header.time);
            first = false;
            previousTime = header.time;
            const uint64_t now = SystemClock().NowMs();
            if (due > now) {
                wake_.Wait(static_cast<uint32_t>(std::min<uint64_t>(due - now, 0xFFFFFFFEu)));
            }
            // Checked after the wait, so a stopped play does not send the record it was waiting
            // for.
            if (stop_.load()) {
                break;
            }
            if (SendRecord(socket_, header, data, fallback, port)) {
                sent_.fetch_add(1, std::memory_order_relaxed);
                played_.Note(header.destination != 0 ? header.destination : fallback,
                             header.portAddress);
            }
        }
    }
    // Reached on every way out of the loop; with nothing noted it sends nothing.
    played_.Darken(socket_, port);
    std::fclose(file);
    state_.store(PlayState::Finished, std::memory_order_release);
}

}  // namespace vorix::artnet
