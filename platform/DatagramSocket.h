#pragma once
#include <cstddef>
#include <cstdint>

namespace vorix {

// What a user of a datagram socket needs: sending, receiving without blocking, and a
// descriptor to wait on. UdpSocket is the real one; tests stand in a fake that records what
// went out and feeds what comes in. Addresses are in network byte order, ports in host order.
// Results: bytes transferred, kWouldBlock (nothing to read, or no room to send), or kError.
class DatagramSocket {
  public:
    static constexpr int kWouldBlock = -1;
    static constexpr int kError = -2;

    virtual ~DatagramSocket() = default;

    // To the connected peer.
    virtual int Send(const void* data, size_t length) = 0;
    virtual int SendTo(const void* data, size_t length, uint32_t address, uint16_t port) = 0;
    // The next datagram; one longer than capacity is cut to capacity bytes. Never blocks.
    virtual int Receive(void* buffer, size_t capacity) = 0;
    virtual int ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port) = 0;
    // Up to count waiting datagrams: datagram i into buffers + i * capacity (cut to capacity
    // bytes), its length into lengths[i]. Returns how many were read (0 = none was waiting) or
    // kError; fewer than count means nothing more was waiting, so the caller has drained the
    // socket without asking once more. The real socket does this in one system call.
    virtual int ReceiveMany(uint8_t* buffers, size_t capacity, size_t* lengths, int count) {
        int taken = 0;
        while (taken < count) {
            const int length = Receive(buffers + static_cast<size_t>(taken) * capacity, capacity);
            if (length < 0) {
                return length == kError && taken == 0 ? kError : taken;
            }
            lengths[taken++] = static_cast<size_t>(length);
        }
        return taken;
    }
    // Readable while a datagram waits; -1 when there is nothing to wait on (a fake driven step
    // by step, or a closed socket).
    virtual int fd() const = 0;

  protected:
    DatagramSocket() = default;
    DatagramSocket(const DatagramSocket&) = default;
    DatagramSocket& operator=(const DatagramSocket&) = default;
};

}  // namespace vorix
