#pragma once
// The local player: sends every record of a recording once as ArtDmx (its port-address, its data
// cut to 512 bytes and padded to an even length) to the record's destination, or to a fallback
// address when the record names none, paced by the recorded arrival times. However it ends, at
// the end of the file or stopped, every universe it played gets 512 zero channels: what it lit
// goes dark.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "artnet/ArtNetPackets.h"
#include "artnet/VapFile.h"
#include "platform/DatagramSocket.h"
#include "platform/Event.h"
#include "platform/UdpSocket.h"

namespace vorix::artnet {

// What a look through a recording found before it is played.
struct VapSummary {
    bool opened = false;              // the file could be read
    bool headerValid = false;         // "Vorix_ArtNet_Player", format 1
    bool cut = false;                 // it ends inside a record, or a record header lies
    uint32_t records = 0;             // whole records before the first fault
    uint32_t withoutDestination = 0;  // whole records whose destination is 0.0.0.0
    uint32_t durationMs = 0;          // from the first record's arrival to the last's
};
VapSummary SummarizeVap(const std::string& path);

// When a record is due, in milliseconds of the player's clock: previousDue plus the time from
// the previous record's arrival to this one's, counted across a wrap of the 32-bit counter.
uint64_t NextDue(uint64_t previousDue, uint32_t previousTime, uint32_t time);

// Sends one record as ArtDmx to its destination, or to fallback when that is 0, on port; false
// (nothing sent) when both are 0. Never allocates.
bool SendRecord(DatagramSocket& socket, const VapRecordHeader& record, const uint8_t* data,
                uint32_t fallback, uint16_t port);

// The universes a play reached, for the dark frames at its end; never allocates.
class PlayedUniverses {
  public:
    static constexpr size_t kCapacity = 256;
    struct Target {
        uint32_t destination;
        uint16_t portAddress;
    };
    // Notes a target; one beyond the capacity is not kept (and stays lit).
    void Note(uint32_t destination, uint16_t portAddress);
    // Sends 512 zero channels to each noted target on port.
    void Darken(DatagramSocket& socket, uint16_t port) const;
    size_t count() const { return count_; }

  private:
    Target targets_[kCapacity] = {};
    size_t count_ = 0;
};

enum class PlayState { Idle, Playing, Finished };

class ArtNetPlayer {
  public:
    ArtNetPlayer() = default;
    ~ArtNetPlayer() { Stop(); }
    ArtNetPlayer(const ArtNetPlayer&) = delete;
    ArtNetPlayer& operator=(const ArtNetPlayer&) = delete;

    // Starts playing path once from a socket bound to bindAddress (any port). False when the
    // file cannot be opened, its header is bad, or the socket cannot be made. Owner thread.
    bool Start(const std::string& path, uint32_t fallback, uint32_t bindAddress,
               uint16_t port = kArtNetPort);
    // Ends playing at once and waits for the thread. Owner thread.
    void Stop();
    // Any thread.
    PlayState state() const { return state_.load(std::memory_order_acquire); }
    uint32_t sent() const { return sent_.load(std::memory_order_relaxed); }

  private:
    void Play(std::FILE* file, uint32_t fallback, uint16_t port);

    UdpSocket socket_;
    std::thread thread_;
    Event wake_;  // set with stop_ to cut a wait short
    std::atomic<bool> stop_{false};
    std::atomic<PlayState> state_{PlayState::Idle};
    std::atomic<uint32_t> sent_{0};
    PlayedUniverses played_;  // player thread only
};

}  // namespace vorix::artnet
