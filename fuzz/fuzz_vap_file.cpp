// Any bytes as a recording: the reader reads whole records only, each 1..1,440 bytes long, and
// never more of them than the file could hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "artnet/VapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::artnet;
    if (size == 0) {
        return 0;
    }
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) {
        return 0;
    }
    VapReader reader;
    size_t consumed = 0;
    if (reader.Start(stream)) {
        consumed = kVapHeaderLength;
        VapRecordHeader header;
        uint8_t record[kMaxRecordedData];
        while (reader.Next(header, record) == VapReadResult::Record) {
            if (header.length == 0 || header.length > kMaxRecordedData) {
                std::abort();
            }
            consumed += kVapRecordHeaderLength + header.length;
            if (consumed > size) {
                std::abort();
            }
        }
    }
    std::fclose(stream);
    return 0;
}
