/*
 * Decides whether a 2,048-byte image is intact and which of two images to use. Checking and
 * sealing share one sum over words 1 to 510, so a sealed image passes the check. The choice checks
 * both images and packs its findings into status bits, which ChosenConfigCopy turns back into a
 * pointer.
 */
#include "devicelink/ConfigBlock.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix {
namespace {

constexpr size_t kLastWord = kConfigBlockWords - 1;
constexpr uint32_t kErasedWord = 0xFFFFFFFFu;

uint32_t Word(const uint8_t* image, size_t index) {
    return GetU32(image + 4 * index);
}

uint32_t SumOfContentWords(const uint8_t* image) {
    uint32_t sum = 0;
    for (size_t i = 1; i < kLastWord; ++i) {
        sum += Word(image, i);
    }
    return sum;
}

}  // namespace

int CheckConfigBlock(const uint8_t* image) {
    bool erased = true;
    for (size_t i = 0; i < kConfigBlockWords && erased; ++i) {
        erased = Word(image, i) == kErasedWord;
    }
    if (erased) {
        return kConfigErased;
    }
    const uint32_t sum = SumOfContentWords(image);
    // An image of zeros is invalid: its sum 0 matches word 0, but the last word would have to be
    // 0xFFFFFFFF.
    return Word(image, 0) == sum && Word(image, kLastWord) == ~sum ? kConfigValid : kConfigInvalid;
}

void SealConfigBlock(uint8_t* image) {
    const uint32_t sum = SumOfContentWords(image);
    PutU32(image, sum);
    PutU32(image + 4 * kLastWord, ~sum);
}

uint16_t ChooseConfigCopy(const uint8_t* copyA, const uint8_t* copyB) {
    uint16_t status = 0;
    const bool validA = CheckConfigBlock(copyA) == kConfigValid;
    const bool validB = CheckConfigBlock(copyB) == kConfigValid;
    status |= validA ? kConfigCopyAValid : 0;
    status |= validB ? kConfigCopyBValid : 0;
    if (std::memcmp(copyA, copyB, kConfigBlockSize) == 0) {
        status |= kConfigCopiesEqual;
        // Equal bytes have equal validity, so testing A answers for both.
        status |= validA ? (kConfigUseCopyA | kConfigUseCopyB) : 0;
        return status;
    }
    if (validA) {
        const uint32_t counterA = Word(copyA, kConfigWriteCounterWord);
        const uint32_t counterB = Word(copyB, kConfigWriteCounterWord);
        // With both copies valid, counters 7 and 8 select B; 8 and 8, or 7 and 0xFFFFFFFF, select
        // A.
        const bool newerB = validB && counterB > counterA && counterB != kErasedWord;
        return status | (newerB ? kConfigUseCopyB : kConfigUseCopyA);
    }
    return status | (validB ? kConfigUseCopyB : 0);
}

const uint8_t* ChosenConfigCopy(uint16_t status, const uint8_t* copyA, const uint8_t* copyB) {
    if ((status & kConfigUseCopyA) == 0 && (status & kConfigUseCopyB) != 0) {
        return copyB;
    }
    return copyA;
}

}  // namespace vorix
