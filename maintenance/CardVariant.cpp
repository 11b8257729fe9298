/*
 * Prefers the variant the slot has already learned and asks the device through SD_LearnVariant
 * only while that is still 0.
 */
#include "maintenance/CardVariant.h"

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/SdCardCommands.h"

namespace vorix::maintenance {

CardVariant CardVariantOf(int slotIndex) {
    if (!IsSlotIndex(slotIndex)) {
        return {kCommandNoSlot, 0};
    }
    const uint8_t learned =
        Devices().slots[slotIndex].device.learnedFileSystemVariant.load(std::memory_order_relaxed);
    if (learned != 0) {
        return {kFileSuccess, learned};
    }
    CardVariant answer;
    answer.result = SD_LearnVariant(slotIndex, answer.variant);
    if (answer.result != kFileSuccess) {
        // A failed request may have left something in variant; callers get 0 with every error.
        answer.variant = 0;
    }
    return answer;
}

}  // namespace vorix::maintenance
