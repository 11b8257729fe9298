#pragma once
// A datagram socket a test owns: it records what its user sends and hands out the datagrams the
// test feeds, and checks that exactly the expected datagrams, and nothing else, went out.
// Single-threaded: the test drives the socket's user step by step.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/DatagramSocket.h"

namespace vorix::testing {

using Bytes = std::vector<uint8_t>;

class FakeDatagramSocket final : public DatagramSocket {
  public:
    struct Datagram {
        Bytes bytes;
        uint32_t address = 0;  // 0 for Send (the connected peer)
        uint16_t port = 0;
    };

    // The next Receive returns these bytes (after what was fed before).
    void Feed(Bytes bytes, uint32_t address = 0, uint16_t port = 0);
    size_t waitingToBeReceived() const { return incoming_.size(); }

    // Sends that went out and no check has taken yet, oldest first.
    const std::deque<Datagram>& sent() const { return outgoing_; }
    // Takes the oldest unchecked datagram; false when nothing (more) went out.
    bool TakeSent(Datagram& datagram);
    // Succeeds when exactly these datagrams went out since the last check, in this order, and
    // nothing else; takes them. The failure names the first difference, byte by byte.
    ::testing::AssertionResult SentExactly(const std::vector<Bytes>& expected);
    ::testing::AssertionResult SentNothing() { return SentExactly({}); }

    // From now on sends fail with kError (and are not recorded).
    void FailSends(bool fail) { failSends_ = fail; }

    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, uint32_t address, uint16_t port) override;
    int Receive(void* buffer, size_t capacity) override;
    int ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port) override;
    // Nothing to wait on: the test steps the socket's user itself.
    int fd() const override { return -1; }

  private:
    std::deque<Datagram> incoming_;
    std::deque<Datagram> outgoing_;
    bool failSends_ = false;
};

}  // namespace vorix::testing
