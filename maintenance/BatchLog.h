#pragma once
// autoprogram.log: one CSV line per device whose final pass ended, appended in the working
// folder by the AutoProgram page.
#include <string>

#include "maintenance/BatchRecord.h"

namespace vorix::maintenance {

inline constexpr char kBatchLogName[] = "autoprogram.log";
inline constexpr char kBatchLogHeader[] =
    "identity,address,firmware before,firmware after,step,result,seconds\n";

// "identity,address,before,after,step,result,seconds" of a finished record, with "\n".
std::string BatchLogLine(const BatchRecord& record, uint32_t imageNumber);

// Appends line to path, writing the header first when the file is new; false on failure.
bool AppendBatchLog(const std::string& path, const std::string& line);

// Dotted IPv4 of an address in network byte order.
std::string DottedAddress(uint32_t address);

}  // namespace vorix::maintenance
