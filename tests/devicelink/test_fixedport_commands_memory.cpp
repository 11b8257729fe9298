/*
 * Exercises the commands that read and write device memory in chunks of at most 1,024 bytes. The
 * simulated device shows that data survives the round trip and that addresses it does not serve
 * fail. The scripted device keeps its own copy of memory and can shorten, alter or extend replies,
 * which exposes request bytes, attempts per chunk and the two checking forms: reading twice and
 * verifying a write. Its memory and spoil settings are shared with the code that answers requests,
 * so a mutex guards them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "support/DeviceAttach.h"
#include "support/ScriptedDevice.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 4;
constexpr uint32_t kRam = 0x20000000;

using Bytes = std::vector<uint8_t>;

// The i * 7 part repeats every 256 bytes, and adding i >> 8 makes each such block differ from the
// one before. With seed 3, byte 0 is 3 and byte 1024 is 7, so swapped or repeated chunks are
// noticed.
Bytes Pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

class CommandsMemory : public AttachedDeviceTest {
  protected:
    void SetUp() override {
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(30);
        config.ramStagingAddress = kRam;
        ASSERT_TRUE(StartHost({config}));
        ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    }
};

TEST_F(CommandsMemory, WrittenBytesReadBackInEveryForm) {
    const Bytes data = Pattern(2500, 3);  // three chunks: 1,024 + 1,024 + 452
    ASSERT_EQ(WriteMemory(kSlot, kRam + 0x1000, data.data(), data.size()), kCommandOk);

    Bytes read(2048, 0);
    // Reads two full chunks of the three written, so the comparison stops at byte 2048 as well.
    EXPECT_EQ(ReadMemory(kSlot, kRam + 0x1000, read.data(), read.size(), 2), kCommandOk);
    EXPECT_EQ(read, Bytes(data.begin(), data.begin() + 2048));

    Bytes twice(data.size(), 0);
    EXPECT_EQ(ReadMemoryTwice(kSlot, kRam + 0x1000, twice.data(), twice.size(), 3), kCommandOk);
    EXPECT_EQ(twice, data);
    Bytes once(data.size(), 0);
    // Zero as the last argument must still fill the whole buffer.
    EXPECT_EQ(ReadMemoryTwice(kSlot, kRam + 0x1000, once.data(), once.size(), 0), kCommandOk);
    EXPECT_EQ(once, data);

    const Bytes other = Pattern(3000, 99);
    EXPECT_EQ(WriteMemoryVerified(kSlot, kRam + 0x4000, other.data(), other.size()), 0);
    // The buffer still starts with 3 from the first pattern while the second starts with 99, so a
    // read that stores nothing cannot pass. Length 1 also covers the smallest chunk.
    EXPECT_EQ(ReadMemory(kSlot, kRam + 0x4000, read.data(), 1, 0), kCommandOk);
    EXPECT_EQ(read[0], other[0]);
}

TEST_F(CommandsMemory, RangesTheDeviceDoesNotServeFail) {
    // The device leaves reads and writes beyond its memory unanswered.
    const uint32_t nowhere = 0x60000000;
    Bytes buffer(100, 0);
    EXPECT_EQ(ReadMemory(kSlot, nowhere, buffer.data(), buffer.size(), 0), kCommandFailed);
    EXPECT_EQ(WriteMemory(kSlot, nowhere, buffer.data(), buffer.size()), kCommandFailed);
    EXPECT_EQ(WriteMemoryVerified(kSlot, nowhere, buffer.data(), buffer.size()), kCommandFailed);
    // The device does serve kRam, so here the length alone, one past the capacity, has to cause
    // the failure. The same holds for the verified write that follows.
    EXPECT_EQ(ReadMemoryTwice(kSlot, kRam, buffer.data(), kReadTwiceCapacity + 1, 1),
              kCommandFailed);
    EXPECT_EQ(WriteMemoryVerified(kSlot, kRam, buffer.data(), kVerifiedWriteCapacity + 1),
              kCommandFailed);
}

TEST_F(CommandsMemory, SilentDeviceFailsEveryCommand) {
    // The setup has already attached the slot, so these commands fail for lack of an answer and
    // not for lack of a device.
    StopHost();
    Bytes buffer(16, 0);
    EXPECT_EQ(ReadMemory(kSlot, kRam, buffer.data(), buffer.size(), 0), kCommandFailed);
    EXPECT_EQ(WriteMemory(kSlot, kRam, buffer.data(), buffer.size()), kCommandFailed);
}

// A scripted device with 64 KiB of memory at kRam, whose read replies can be spoiled.
class CommandsMemoryScripted : public AttachedDeviceTest {
  protected:
    // The script is in place before the attach. It returns no answer of its own for the
    // information request, which leaves that one to the device's standard reply.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(device_.Start(error)) << error;
        device_.SetScript([this](const Bytes& r) { return Answer(r); });
        ASSERT_EQ(Attach(kSlot, LoopbackAddress(31)), kInfoSupported);
        device_.ClearRequests();
    }
    void TearDown() override {
        AttachedDeviceTest::TearDown();
        device_.Stop();
    }

    // Plays the memory for commands 12 (read) and 10 (write). It holds the lock for the whole
    // answer because the test changes the spoil settings from outside. Addresses are taken
    // relative to kRam and must stay within the 65,536 bytes.
    std::optional<Bytes> Answer(const Bytes& r) {
        std::lock_guard<std::mutex> guard(mutex_);
        const uint32_t address = GetU32(r.data() + 20) - kRam;
        if (r[14] == 12) {
            const uint16_t count = GetU16(r.data() + 24);
            if (shortReads_ > 0) {
                --shortReads_;
                // One byte less than requested makes the reply unusable, and the countdown then
                // lets later attempts succeed.
                return Bytes(count - 1, 0);
            }
            return Bytes(memory_.begin() + address, memory_.begin() + address + count);
        }
        if (r[14] == 10) {
            std::copy(r.begin() + 24, r.end(), memory_.begin() + address);
            return writeExtra_ ? Bytes(2, 0) : Bytes();
        }
        return std::nullopt;
    }
    // The next count read replies come out too short, whichever chunk they belong to.
    void SpoilReads(int count) {
        std::lock_guard<std::mutex> guard(mutex_);
        shortReads_ = count;
    }

    ScriptedDevice device_{LoopbackAddress(31)};
    std::mutex mutex_;
    Bytes memory_ = Pattern(65536, 1);
    int shortReads_ = 0;
    bool writeExtra_ = false;
};

TEST_F(CommandsMemoryScripted, ReadRequestsAreChunksOfAtMost1024Bytes) {
    Bytes read(1500, 0);
    ASSERT_EQ(ReadMemory(kSlot, kRam + 0x100, read.data(), read.size(), 0), kCommandOk);
    EXPECT_EQ(read, Bytes(memory_.begin() + 0x100, memory_.begin() + 0x100 + 1500));
    const std::vector<Bytes> requests = device_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const Bytes first = {
        0x01, 0x00, 12,   0x00,  // flags 1 (reply requested), memory read
        0x00, 0x00, 0x00, 0x00,  // offsets 16..19
        0x00, 0x01, 0x00, 0x20,  // address 0x20000100
        0x00, 0x04, 0x00, 0x00,  // 1,024 bytes, 0
    };
    const Bytes second = {0x01, 0x00, 12,   0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x05, 0x00, 0x20, 0xDC, 0x01, 0x00, 0x00};  // +1,024, 476
    for (size_t i = 0; i < 2; ++i) {
        // 12 header bytes, which are not compared, and the 16 listed above.
        ASSERT_EQ(requests[i].size(), 28u);
        EXPECT_EQ(Bytes(requests[i].begin() + 12, requests[i].end()), i == 0 ? first : second);
    }
}

TEST_F(CommandsMemoryScripted, EachChunkHasTriesPlusOneAttempts) {
    Bytes read(2048, 0);
    // Two spoiled replies: the first chunk succeeds at its third and last attempt.
    SpoilReads(2);
    EXPECT_EQ(ReadMemory(kSlot, kRam, read.data(), read.size(), 2), kCommandOk);
    // Three requests for the first chunk and one for the second.
    EXPECT_EQ(device_.Requests().size(), 4u);
    EXPECT_EQ(read, Bytes(memory_.begin(), memory_.begin() + 2048));

    device_.ClearRequests();
    // Three spoiled replies use up all three attempts of the first chunk, so the second chunk is
    // never requested.
    SpoilReads(3);
    EXPECT_EQ(ReadMemory(kSlot, kRam, read.data(), read.size(), 2), kCommandFailed);
    EXPECT_EQ(device_.Requests().size(), 3u);  // the first chunk never came right
}

TEST_F(CommandsMemoryScripted, ReadTwiceRetriesWhenTheReadsDisagree) {
    // Memory that changes between the two reads of a round: the second round agrees.
    Bytes read(64, 0);
    // The counter lives inside the mutable lambda and carries over from request to request. Only
    // the second read is altered, so the first round disagrees, while reads three and four match.
    device_.SetScript([this, calls = 0](const Bytes& r) mutable -> std::optional<Bytes> {
        std::optional<Bytes> answer = Answer(r);
        if (r[14] == 12 && ++calls == 2) {
            (*answer)[10] ^= 0xFF;
        }
        return answer;
    });
    EXPECT_EQ(ReadMemoryTwice(kSlot, kRam, read.data(), read.size(), 2), kCommandOk);
    EXPECT_EQ(device_.Requests().size(), 4u);
    // The counter is past 2 by now, so no reply is altered and a single round is enough.
    EXPECT_EQ(ReadMemoryTwice(kSlot, kRam, read.data(), read.size(), 1), kCommandOk);
}

TEST_F(CommandsMemoryScripted, WriteRequestCarriesTheDataAndNeedsABareHeader) {
    // Five bytes on purpose: a memory write carries the exact length and is not padded to whole
    // words.
    const Bytes data = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    ASSERT_EQ(WriteMemory(kSlot, kRam + 8, data.data(), data.size()), kCommandOk);
    const std::vector<Bytes> requests = device_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Bytes expected = {0x01, 0x00, 10,   0x00, 0x00, 0x00, 0x00, 0x00,  // flags, command 10
                            0x08, 0x00, 0x00, 0x20,                          // address
                            0xDE, 0xAD, 0xBE, 0xEF, 0x01};                   // data
    EXPECT_EQ(Bytes(requests[0].begin() + 12, requests[0].end()), expected);

    {
        std::lock_guard<std::mutex> guard(mutex_);
        writeExtra_ = true;  // a reply with a payload is not the bare header a write expects
    }
    EXPECT_EQ(WriteMemory(kSlot, kRam, data.data(), data.size()), kCommandFailed);
    EXPECT_EQ(WriteMemoryVerified(kSlot, kRam, data.data(), data.size()), kCommandFailed);
}

TEST_F(CommandsMemoryScripted, VerifiedWriteCountsTheBytesThatReadBackDifferent) {
    // Flips a bit in bytes 0 and 3 of each read reply, while the stored memory stays correct. The
    // 100 bytes fit in one chunk, so exactly two differences are counted.
    device_.SetScript([this](const Bytes& r) -> std::optional<Bytes> {
        std::optional<Bytes> answer = Answer(r);
        if (r[14] == 12) {
            (*answer)[0] ^= 1;
            (*answer)[3] ^= 1;
        }
        return answer;
    });
    const Bytes data = Pattern(100, 5);
    EXPECT_EQ(WriteMemoryVerified(kSlot, kRam, data.data(), data.size()), 2);
}

}  // namespace
}  // namespace vorix::testing
