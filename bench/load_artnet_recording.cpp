// Art-Net recording rate on loopback: 16 universes of one sender, 512 bytes each with a
// sequence number in the data, sent at a rising rate for 2 s per step; each step's file is
// checked for lost or reordered frames. Prints recorded frames per second per step and the
// highest rate recorded without loss. Usage: load_artnet_recording [FOLDER]
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "artnet/ArtNetReceiver.h"
#include "artnet/VapFile.h"
#include "platform/Clock.h"
#include "platform/UdpSocket.h"

namespace {

using namespace vorix;
using namespace vorix::artnet;

// Each step borrows a free port through a brief scan, records on that port while the main thread
// sends, then stops and lets Lost read the file back. The link between the two halves is the frame
// index, which the sender puts in the first four data bytes of every universe. Each step has its
// own receiver, socket and file, and only the best rate carries over.
constexpr int kUniverses = 16;
constexpr int kStepSeconds = 2;

// Frames lost (missing or out of order per universe) in the recording at path; -1 when
// unreadable. frames gets the records read.
long Lost(const std::string& path, long sentPerUniverse, long& frames) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    VapReader reader;
    std::vector<uint32_t> next(kUniverses, 0);
    long lost = 0;
    frames = 0;
    // If the reader cannot start, next stays at zero and everything sent counts as lost: 16 * 88 =
    // 1408 at 44 Hz.
    if (reader.Start(file)) {
        VapRecordHeader header;
        uint8_t data[kMaxRecordedData];
        while (reader.Next(header, data) == VapReadResult::Record) {
            ++frames;
            uint32_t sequence;
            std::memcpy(&sequence, data, 4);
            // The range test comes first because portAddress indexes next.
            if (header.portAddress >= kUniverses || sequence != next[header.portAddress]) {
                ++lost;
            }
            if (header.portAddress < kUniverses) {
                // Following the number just read keeps one jump from being counted again at each
                // later frame.
                next[header.portAddress] = sequence + 1;
            }
        }
    }
    std::fclose(file);
    for (uint32_t n : next) {
        // This adds the frames missing at the end. With 5 sent and 0, 1, 3 recorded, the jump adds
        // one and next ends at 4, so the total is 2.
        lost += sentPerUniverse - static_cast<long>(n);
    }
    return lost;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    int best = 0;
    for (int hz : {44, 88, 176, 352, 704, 1408}) {
        ArtNetReceiver receiver;
        // Port 0 makes the system choose; the number is read before Stop and reused for recording
        // and sending.
        if (receiver.StartScan(loopback, 0) != StartResult::Started) {
            std::fprintf(stderr, "cannot bind\n");
            return 1;
        }
        const uint16_t port = receiver.localPort();
        receiver.Stop();
        // Nothing has been sent yet, so the sender and its universes are noted by hand before
        // entry 0 is selected.
        for (int u = 0; u < kUniverses; ++u) {
            receiver.senders().Note(loopback, static_cast<uint16_t>(u));
        }
        receiver.senders().Select(0, std::vector<bool>(kUniverses, true));
        RecordingSetup setup;
        setup.path = folder + "/load_artnet_" + std::to_string(hz) + ".vap";
        setup.sender = loopback;
        if (receiver.StartRecording(loopback, std::move(setup), port) != StartResult::Started) {
            std::fprintf(stderr, "cannot record on port %u\n", port);
            return 1;
        }
        UdpSocket sender;
        sender.Open();
        sender.Bind(loopback, 0);
        std::vector<uint8_t> dmx(18 + 512, 0);
        // Art-Net identifier with its zero, opcode 0x5000 low byte first, version 14 high byte
        // first. The embedded zeros require a copy by length.
        std::memcpy(dmx.data(), "Art-Net\0\0\x50\0\x0e", 12);
        dmx[16] = 2;  // 512 bytes
        const long frames = static_cast<long>(hz) * kStepSeconds;
        const auto start = std::chrono::steady_clock::now();
        for (long f = 0; f < frames; ++f) {
            // Deadlines count from start, so oversleeping does not add up; a late frame is
            // followed by the next without a full pause.
            std::this_thread::sleep_until(start + std::chrono::microseconds(f * 1000000 / hz));
            for (int u = 0; u < kUniverses; ++u) {
                dmx[14] = static_cast<uint8_t>(u);
                const auto sequence = static_cast<uint32_t>(f);
                std::memcpy(dmx.data() + 18, &sequence, 4);
                // Retrying on a full send buffer keeps the sender from skipping frames that would
                // then look like recording losses.
                while (sender.SendTo(dmx.data(), dmx.size(), loopback, port) ==
                       DatagramSocket::kWouldBlock) {
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        receiver.Stop();
        long recorded = 0;
        // Built again because setup was moved into StartRecording.
        const std::string path = folder + "/load_artnet_" + std::to_string(hz) + ".vap";
        const long lost = Lost(path, frames, recorded);
        std::remove(path.c_str());
        const int rate = hz * kUniverses;
        std::printf("%5d frames/s sent: %ld recorded, %ld lost, write errors %u\n", rate, recorded,
                    lost, receiver.writeErrors());
        if (lost == 0) {
            best = rate;
        }
    }
    std::printf("highest rate recorded without loss: %d frames/s\n", best);
    // best counts all 16 universes, so 1408 is reached by a lossless step at 88 Hz per universe or
    // above.
    return best >= 1408 ? 0 : 1;
}
