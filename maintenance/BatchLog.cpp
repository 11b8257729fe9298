/*
 * Formats one device's batch result as a comma-separated line and appends such lines to a log
 * file, which gets its column header when it is first created.
 */
#include "maintenance/BatchLog.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vorix::maintenance {

std::string DottedAddress(uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

std::string BatchLogLine(const BatchRecord& record, uint32_t imageNumber) {
    const bool programmed = (record.state & batch_bits::kProgrammed) != 0;
    // A finish time before the first sighting counts as 0.0 s; 1000 to 13500 ms gives 12.5.
    const double seconds =
        record.finishedMs >= record.firstSeenMs
            ? static_cast<double>(record.finishedMs - record.firstSeenMs) / 1000.0
            : 0.0;
    char text[256];
    std::snprintf(text, sizeof text, "%08X-%08X-%08X,%s,%d,%d,%s,%s,%.1f\n", record.identity[0],
                  record.identity[1], record.identity[2], DottedAddress(record.address).c_str(),
                  static_cast<int>(record.firmwareBefore),
                  static_cast<int>(programmed ? imageNumber : record.firmware),
                  BatchStepName(record).c_str(), BatchResultName(record).c_str(), seconds);
    return text;
}

bool AppendBatchLog(const std::string& path, const std::string& line) {
    std::error_code ignored;
    // Must be asked before the stream is opened, since opening for append creates the file.
    const bool fresh = !std::filesystem::exists(path, ignored);
    std::ofstream file(path, std::ios::app | std::ios::binary);
    if (!file) {
        return false;
    }
    if (fresh) {
        file << kBatchLogHeader;
    }
    file << line;
    return static_cast<bool>(file);
}

}  // namespace vorix::maintenance
