#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/DatagramSocket.h"

namespace vorix {

// Non-blocking IPv4 UDP socket. Addresses are in network byte order (as they travel),
// ports in host order. Send/receive results: bytes transferred, kWouldBlock, or kError.
// A "connection refused" left behind by an ICMP port-unreachable for an earlier datagram is
// never reported: it only means a peer was not listening a moment ago, so the call clears it
// and goes on (a send is retried once, a receive reads the next datagram or kWouldBlock).
class UdpSocket final : public DatagramSocket {
  public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    UdpSocket() = default;
    ~UdpSocket() override;
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    // A second socket object on the same socket (dup): closing one leaves the other working.
    UdpSocket Duplicate() const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int fd() const override { return fd_; }

    bool SetReuseAddress(bool on);
    bool SetBroadcast(bool on);
    bool SetReceiveBuffer(int bytes);
    bool SetSendBuffer(int bytes);
    bool Bind(uint32_t address, uint16_t port);
    bool Connect(uint32_t address, uint16_t port);
    // Local port after Bind (0 when unknown).
    uint16_t LocalPort() const;

    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, uint32_t address, uint16_t port) override;
    // A datagram longer than capacity is cut to capacity bytes.
    int Receive(void* buffer, size_t capacity) override;
    int ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port) override;
    // recvmmsg: at most kMaxBatch datagrams per call.
    int ReceiveMany(uint8_t* buffers, size_t capacity, size_t* lengths, int count) override;
    static constexpr int kMaxBatch = 16;
    // True when a datagram can be read within timeoutMs (0 = poll, kInfinite waits for ever).
    bool WaitReadable(uint32_t timeoutMs) const;

  private:
    int fd_ = -1;
};

}  // namespace vorix
