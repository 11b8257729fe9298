/*
 * Replaces the network with two in-memory queues. Feed fills the incoming queue, which Receive and
 * ReceiveFrom drain one datagram per call; Send and SendTo copy into the outgoing queue, which
 * TakeSent and SentExactly drain. The queues have no lock, and receiving from an empty one returns
 * at once instead of blocking.
 */
#include "support/FakeDatagramSocket.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace vorix::testing {
namespace {

// Shows at most 16 bytes starting at from, without leading zeros: 0x0A 0xFF reads "a ff". When
// from equals the size, as when the datagram ended early, the text is empty.
std::string Hex(const Bytes& bytes, size_t from) {
    std::ostringstream text;
    const size_t end = std::min(bytes.size(), from + 16);
    for (size_t i = from; i < end; ++i) {
        text << (i == from ? "" : " ") << std::hex << static_cast<int>(bytes[i]);
    }
    return text.str();
}

}  // namespace

void FakeDatagramSocket::Feed(Bytes bytes, uint32_t address, uint16_t port) {
    incoming_.push_back(Datagram{std::move(bytes), address, port});
}

bool FakeDatagramSocket::TakeSent(Datagram& datagram) {
    if (outgoing_.empty()) {
        return false;
    }
    datagram = std::move(outgoing_.front());
    outgoing_.pop_front();
    return true;
}

::testing::AssertionResult FakeDatagramSocket::SentExactly(const std::vector<Bytes>& expected) {
    std::deque<Datagram> sent;
    // The whole queue is taken before comparing, so a failed check consumes it too and the next
    // check starts from an empty record.
    sent.swap(outgoing_);
    // Running to the longer length catches both kinds of miscount: with 2 expected and 3 sent,
    // index 2 reports 1 unexpected datagram.
    for (size_t i = 0; i < std::max(expected.size(), sent.size()); ++i) {
        if (i >= sent.size()) {
            return ::testing::AssertionFailure()
                   << "datagram " << i << " of " << expected.size() << " never went out";
        }
        if (i >= expected.size()) {
            return ::testing::AssertionFailure()
                   << sent.size() - expected.size() << " unexpected datagram(s) went out, the "
                   << "first of " << sent[i].bytes.size() << " bytes: " << Hex(sent[i].bytes, 0);
        }
        const Bytes& got = sent[i].bytes;
        const Bytes& want = expected[i];
        const auto mismatch = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        // Both ends are tested so that a difference in length alone also fails: 4 bytes sent
        // against 6 expected with the same start differ at byte 4.
        if (mismatch.first != got.end() || mismatch.second != want.end()) {
            const size_t at = static_cast<size_t>(mismatch.first - got.begin());
            return ::testing::AssertionFailure()
                   << "datagram " << i << " differs at byte " << at << " (" << got.size()
                   << " bytes sent, " << want.size() << " expected): sent " << Hex(got, at)
                   << ", expected " << Hex(want, at);
        }
    }
    return ::testing::AssertionSuccess();
}

int FakeDatagramSocket::Send(const void* data, size_t length) {
    return SendTo(data, length, 0, 0);
}

int FakeDatagramSocket::SendTo(const void* data, size_t length, uint32_t address, uint16_t port) {
    if (failSends_) {
        return kError;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    outgoing_.push_back(Datagram{Bytes(bytes, bytes + length), address, port});
    return static_cast<int>(length);
}

int FakeDatagramSocket::Receive(void* buffer, size_t capacity) {
    uint32_t address = 0;
    uint16_t port = 0;
    return ReceiveFrom(buffer, capacity, address, port);
}

int FakeDatagramSocket::ReceiveFrom(void* buffer, size_t capacity, uint32_t& address,
                                    uint16_t& port) {
    if (incoming_.empty()) {
        return kWouldBlock;
    }
    const Datagram datagram = std::move(incoming_.front());
    incoming_.pop_front();
    // An oversized datagram loses its tail: with 10 bytes fed and a capacity of 4, the call
    // returns 4 and the other 6 are gone, since the datagram has already left the queue.
    const size_t length = std::min(capacity, datagram.bytes.size());
    std::memcpy(buffer, datagram.bytes.data(), length);
    address = datagram.address;
    port = datagram.port;
    return static_cast<int>(length);
}

}  // namespace vorix::testing
