#pragma once
// Recording files (.vap): a 32-byte header ("Vorix_ArtNet_Player", format 1, the recorded
// sender) and records of 16 header bytes (arrival time, destination, port-address, length)
// followed by their data. Little-endian; addresses in network byte order as they travel.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "artnet/ArtNetPackets.h"

namespace vorix::artnet {

inline constexpr size_t kVapHeaderLength = 32;
inline constexpr size_t kVapRecordHeaderLength = 16;
inline constexpr uint32_t kVapFormatVersion = 1;

struct VapRecordHeader {
    uint32_t time = 0;         // arrival, milliseconds (wraps)
    uint32_t destination = 0;  // network byte order
    uint16_t portAddress = 0;
    uint16_t length = 0;  // 1..1,440
};

// Writes the file header for sender into out (32 bytes).
void WriteVapHeader(uint8_t* out, uint32_t sender);
// Writes a record header into out (16 bytes).
void WriteVapRecordHeader(uint8_t* out, const VapRecordHeader& record);
// Reads a file header; false when it is not one of format 1. Never reads past 32 bytes.
bool ReadVapHeader(const uint8_t* in, size_t length, uint32_t& sender);
// Reads a record header; false when it claims a length outside 1..1,440 or a non-zero word 12.
bool ReadVapRecordHeader(const uint8_t* in, size_t length, VapRecordHeader& record);

// Writes a recording: one write per record, never allocating. A failed write is counted and
// the recording goes on with the next record.
class VapWriter {
  public:
    VapWriter() = default;
    ~VapWriter() { Close(); }
    VapWriter(const VapWriter&) = delete;
    VapWriter& operator=(const VapWriter&) = delete;

    // Creates (replaces) the file; false when it cannot be created.
    bool Create(const std::string& path);
    // Writes the header; false when that write failed (counted as a write error).
    bool WriteHeader(uint32_t sender);
    // Writes one record of length bytes (1..1,440); false when the write failed.
    bool WriteRecord(const VapRecordHeader& header, const uint8_t* data);
    void Close();
    bool isOpen() const { return fd_ >= 0; }
    // Any thread.
    uint32_t writeErrors() const { return writeErrors_.load(std::memory_order_relaxed); }

  private:
    bool WriteAll(const uint8_t* bytes, size_t length);

    int fd_ = -1;
    std::atomic<uint32_t> writeErrors_{0};
    uint8_t buffer_[kVapRecordHeaderLength + kMaxRecordedData] = {};
};

enum class VapReadResult { Record, End, Cut };

// Reads a recording record by record from a stdio stream, never holding more than one record.
class VapReader {
  public:
    // Takes the stream (not owned). False when the header is missing or not format 1.
    bool Start(std::FILE* stream);
    uint32_t sender() const { return sender_; }
    // The next record into header and data (room for 1,440 bytes): Record, End after the last
    // whole record, or Cut when the file ends inside a record or a record header lies.
    VapReadResult Next(VapRecordHeader& header, uint8_t* data);

  private:
    std::FILE* stream_ = nullptr;
    uint32_t sender_ = 0;
};

}  // namespace vorix::artnet
