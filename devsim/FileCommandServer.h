#pragma once
// The file-system command (command 20) of the firmware on top of the card: reads the command
// block, keeps the file and directory state in its own tables and sends only tokens in the
// records that travel, recognises retries by the sequence number, and lets a format run over
// several polls.
//
// Records (all other bytes zero; sizes per file-system variant: 548/36/32 or 552/48/64):
//   file record       0: "VXFR"  4: u32 handle  8: u32 position  12: u32 file size  16: u8 mode
//   directory record  0: "VXDR"  4: u32 handle  8: u32 entries read so far
//   directory entry   0: u32 size  4: u16 FAT date  6: u16 FAT time  8: u8 attributes
//                     (0x10 folder, 0x20 file)  9: name, NUL-terminated: an 8.3 name of up to
//                     12 characters in the small record, up to 54 characters in the large one
// The device trusts only the handle of a record it is sent; position and size are reported
// for the computer's information. At the end of a folder the entry has an empty name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/FilePackets.h"
#include "devsim/SdCard.h"

namespace vorix::devsim {

struct FileCommandCounters {
    uint64_t commands = 0;  // command blocks taken (retries included)
    uint64_t retries = 0;   // repeats answered from the previous result
    uint64_t formats = 0;   // formats carried out
};

class FileCommandServer {
  public:
    // variant 1: small records and 8.3 names; 2: large records. formatPolls: how many polls a
    // format answers "still running" before it completes.
    FileCommandServer(SdCardConfig card, uint8_t variant, uint16_t formatPolls);

    struct Answer {
        bool running = false;  // answer with a bare header: still running, poll again
        wire::FileReply reply;
    };

    // request: the whole unprotected datagram. maxData: how many returned bytes fit behind the
    // 32 fixed payload bytes. The answer's data stays valid until the next call. False when the
    // datagram is not a command block (no answer at all).
    bool Handle(const uint8_t* request, size_t length, size_t maxData, Answer& answer);

    SdCard& card() { return card_; }
    const wire::FileRecordSizes& recordSizes() const { return sizes_; }
    const FileCommandCounters& counters() const { return counters_; }

  private:
    SdResult Execute(const wire::FileCommand& command, const uint8_t* data, size_t dataLength,
                     size_t maxData);
    SdResult FileHandle(const wire::FileCommand& command, const uint8_t* data, size_t dataLength,
                        uint32_t& handle) const;
    void AppendFileRecord(uint32_t handle);
    void AppendDirectoryRecord(uint32_t handle, uint32_t index);
    void AppendEntry(const SdEntry& entry);
    void Finish(SdResult result);

    SdCard card_;
    wire::FileRecordSizes sizes_;
    uint16_t formatPolls_;
    uint32_t currentFile_ = 0;  // the device's own record: the file opened or used last

    // The request last executed (from offset 12; the counter and protection words differ
    // between retries) and what it produced.
    std::vector<uint8_t> lastRequest_;
    bool haveLast_ = false;
    uint16_t formatPollsLeft_ = 0;
    bool formatPending_ = false;
    wire::FileReply result_;
    std::vector<uint8_t> data_;
    FileCommandCounters counters_;
};

}  // namespace vorix::devsim
