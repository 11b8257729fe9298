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
    // Readable while a datagram waits; -1 when there is nothing to wait on (a fake driven step
    // by step, or a closed socket).
    virtual int fd() const = 0;

  protected:
    DatagramSocket() = default;
    DatagramSocket(const DatagramSocket&) = default;
    DatagramSocket& operator=(const DatagramSocket&) = default;
};

}  // namespace vorix
