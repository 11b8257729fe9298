/*
 * Turns an SD card exchange into one result code by holding the reply's data length against what
 * the operation must bring back. FileRecordSizesOf supplies the record sizes JudgeSdReply compares
 * with; when it returns false, sizes is left as it was and must not be used.
 */
#include "devicelink/SdCardRules.h"

#include "devicelink/CommandResults.h"

namespace vorix {

bool FileRecordSizesOf(uint8_t fileSystemVariant, wire::FileRecordSizes& sizes) {
    switch (fileSystemVariant) {
        case 1:
            sizes = wire::kSmallFileRecords;
            return true;
        case 2:
            sizes = wire::kLargeFileRecords;
            return true;
        default:
            return false;
    }
}

int JudgeSdReply(SdOperation operation, const wire::FileRecordSizes& sizes, int exchangeResult,
                 const wire::FileReply& reply, uint32_t maximum) {
    if (exchangeResult != kFileSuccess || operation == SdOperation::kSeek) {
        return exchangeResult;
    }
    const uint32_t returned = reply.dataLength;
    bool lengthFits = false;
    switch (operation) {
        case SdOperation::kOpenDirectory:
            lengthFits = returned == sizes.directory;
            break;
        case SdOperation::kReadDirectory:
            // Both records must be present in full: 36 + 32 = 68 bytes for variant 1, 48 + 64 =
            // 112 for variant 2.
            lengthFits = returned == uint32_t{sizes.directory} + sizes.entry;
            break;
        case SdOperation::kOpen:
        case SdOperation::kWrite:
            lengthFits = returned == sizes.file;
            break;
        case SdOperation::kRead:
            // The count is checked against maximum first, so a copy of value4 bytes fits a
            // destination of that size. The sum is 64-bit because a huge value4 could otherwise
            // wrap round to match returned. Reading 100 bytes with variant 1 needs 548 + 100 =
            // 648.
            lengthFits = reply.value4 <= maximum &&
                         uint64_t{returned} == uint64_t{sizes.file} + reply.value4;
            break;
        case SdOperation::kFormat:
        case SdOperation::kDelete:
        case SdOperation::kFreeSpace:
        case SdOperation::kClose:
        case SdOperation::kSeek:
            lengthFits = returned == 0;
            break;
    }
    return lengthFits ? kFileSuccess : kFileNoReply;
}

}  // namespace vorix
