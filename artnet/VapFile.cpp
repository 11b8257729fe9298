/*
 * Lays out the two kinds of header as bytes and reads them back, with a writer on a raw descriptor
 * and a reader on a stdio stream around that. A writer runs Create, WriteHeader, then WriteRecord
 * repeatedly; a reader runs Start, then Next until the result is not Record. Writing and reading
 * use the same fixed offsets, so a layout change must be made on both sides.
 */
#include "artnet/VapFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::artnet {
namespace {

constexpr char kVapTitle[] = "Vorix_ArtNet_Player";
// The title has 19 characters, so the 20-byte field ends in one zero byte, which ReadVapHeader
// compares too.
constexpr size_t kVapTitleField = 20;

}  // namespace

void WriteVapHeader(uint8_t* out, uint32_t sender) {
    std::memset(out, 0, kVapHeaderLength);
    std::memcpy(out, kVapTitle, sizeof kVapTitle - 1);
    PutU32(out + 20, kVapFormatVersion);
    // Copied as raw bytes, not through PutU32, because the address is already in network order;
    // bytes 24 to 27 stay zero from the memset.
    std::memcpy(out + 28, &sender, 4);
}

void WriteVapRecordHeader(uint8_t* out, const VapRecordHeader& record) {
    PutU32(out, record.time);
    std::memcpy(out + 4, &record.destination, 4);
    PutU16(out + 8, record.portAddress);
    PutU16(out + 10, record.length);
    PutU32(out + 12, 0);
}

bool ReadVapHeader(const uint8_t* in, size_t length, uint32_t& sender) {
    if (length < kVapHeaderLength) {
        return false;
    }
    uint8_t title[kVapTitleField] = {};
    std::memcpy(title, kVapTitle, sizeof kVapTitle - 1);
    if (std::memcmp(in, title, sizeof title) != 0 || GetU32(in + 20) != kVapFormatVersion) {
        return false;
    }
    std::memcpy(&sender, in + 28, 4);
    return true;
}

bool ReadVapRecordHeader(const uint8_t* in, size_t length, VapRecordHeader& record) {
    if (length < kVapRecordHeaderLength) {
        return false;
    }
    record.time = GetU32(in);
    std::memcpy(&record.destination, in + 4, 4);
    record.portAddress = GetU16(in + 8);
    record.length = GetU16(in + 10);
    // The record is already overwritten when this returns false, so callers must not use it then.
    return record.length >= 1 && record.length <= kMaxRecordedData && GetU32(in + 12) == 0;
}

bool VapWriter::Create(const std::string& path) {
    Close();
    writeErrors_.store(0, std::memory_order_relaxed);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool VapWriter::WriteAll(const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd_, bytes, length);
        // A signal before any byte was written is no failure, so the same bytes are tried again. A
        // short write moves on: 600 of 1,456 leaves 856 for the next round.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            writeErrors_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool VapWriter::WriteHeader(uint32_t sender) {
    WriteVapHeader(buffer_, sender);
    return WriteAll(buffer_, kVapHeaderLength);
}

bool VapWriter::WriteRecord(const VapRecordHeader& header, const uint8_t* data) {
    WriteVapRecordHeader(buffer_, header);
    // header.length must not exceed kMaxRecordedData, the room buffer_ has behind the record
    // header.
    std::memcpy(buffer_ + kVapRecordHeaderLength, data, header.length);
    return WriteAll(buffer_, kVapRecordHeaderLength + header.length);
}

void VapWriter::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool VapReader::Start(std::FILE* stream) {
    stream_ = stream;
    uint8_t header[kVapHeaderLength];
    const size_t got = std::fread(header, 1, sizeof header, stream_);
    return ReadVapHeader(header, got, sender_);
}

VapReadResult VapReader::Next(VapRecordHeader& header, uint8_t* data) {
    uint8_t bytes[kVapRecordHeaderLength];
    const size_t got = std::fread(bytes, 1, sizeof bytes, stream_);
    // Only a stop exactly between records is End; with 7 of the 16 bytes left, ReadVapRecordHeader
    // refuses the length and the result is Cut.
    if (got == 0) {
        return VapReadResult::End;
    }
    if (!ReadVapRecordHeader(bytes, got, header)) {
        return VapReadResult::Cut;
    }
    if (std::fread(data, 1, header.length, stream_) != header.length) {
        return VapReadResult::Cut;
    }
    return VapReadResult::Record;
}

}  // namespace vorix::artnet
