/*
 * Simulates the RAM and flash of a device for the memory commands, with RAM as one flat array and
 * flash as a sparse map of blocks. Reads try RAM first and then flash. Program and Erase alter the
 * map, set the changed flag and then copy the affected range to the backing file if one is open.
 * That copy is taken from the map through Read, so the map has to be updated before WriteThrough
 * runs.
 */
#include "devsim/DeviceMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devsim/DataSetImage.h"

namespace vorix::devsim {
namespace {

// The damaged copy of a "only one valid" start: one byte changed after sealing, as a write
// cut short by a power failure leaves it.
void Damage(DataSetBytes& image) {
    // An XOR with a nonzero mask changes the byte whatever it holds, so the damaged copy cannot
    // equal the sealed one by chance.
    image[dataset::kTimestamp] ^= 0x01;
}

}  // namespace

DeviceMemory::DeviceMemory(const SimDeviceConfig& config)
    : ramAddress_(config.ramStagingAddress), ram_(kRamSize, 0), layout_(config.hardwareKind) {
    DataSetBytes copyA = FactoryDataSet(config, 1);
    DataSetBytes copyB = copyA;
    bool writeA = true;
    bool writeB = true;
    switch (config.dataSet) {
        case DataSetStart::BothValid:
            break;
        case DataSetStart::OnlyA:
            Damage(copyB);
            break;
        case DataSetStart::OnlyB:
            Damage(copyA);
            break;
        case DataSetStart::Erased:
            writeA = writeB = false;
            break;
        // Both copies start out identical, built with 1; the newer one is built again with 2, so
        // the two differ in that argument alone.
        case DataSetStart::ANewer:
            copyA = FactoryDataSet(config, 2);
            break;
        case DataSetStart::BNewer:
            copyB = FactoryDataSet(config, 2);
            break;
    }
    // SetFlash leaves the changed flag alone, so a new device starts with it false although its
    // copies are already in flash.
    if (writeA) {
        SetFlash(kConfigCopyAAddress, copyA.data(), kConfigBlockSize);
    }
    if (writeB) {
        SetFlash(kConfigCopyBAddress, copyB.data(), kConfigBlockSize);
    }
}

DeviceMemory::~DeviceMemory() {
    if (flashFile_ >= 0) {
        ::close(flashFile_);
    }
}

void DeviceMemory::SetChanged(bool changed) {
    flashChanged_ = changed;
    if (flashFile_ >= 0) {
        // The flag sits at offset size(), right behind the image, where image writes cannot reach
        // it.
        const uint8_t flag = changed ? 1 : 0;
        (void)::pwrite(flashFile_, &flag, 1, layout_.size());
    }
}

void DeviceMemory::WriteThrough(uint32_t flashOffset, uint32_t count) {
    if (flashFile_ < 0) {
        return;
    }
    // Going through Read fills the erased gaps with 0xFF, so the file holds a plain, complete
    // image.
    std::vector<uint8_t> bytes(count);
    Read(FlashLayout::kBase + flashOffset, count, bytes.data());
    (void)::pwrite(flashFile_, bytes.data(), count, flashOffset);
}

void DeviceMemory::TakeFlashFrom(const DeviceMemory& other) {
    flashBlocks_ = other.flashBlocks_;
    flashChanged_ = other.flashChanged_;
    WriteThrough(0, layout_.size());
    SetChanged(flashChanged_);
}

bool DeviceMemory::KeepFlashIn(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const size_t size = layout_.size();
    // Only a file of exactly the image plus the flag byte is loaded. A newly created one has size
    // 0 and fails this test, so the current flash, factory copies included, is written out below.
    if (::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) == size + 1) {
        std::vector<uint8_t> bytes(size + 1);
        if (::pread(fd, bytes.data(), size + 1, 0) == static_cast<ssize_t>(size + 1)) {
            flashBlocks_.clear();
            SetFlash(FlashLayout::kBase, bytes.data(), static_cast<uint32_t>(size));
            flashChanged_ = bytes[size] != 0;
        }
    }
    flashFile_ = fd;
    WriteThrough(0, static_cast<uint32_t>(size));
    SetChanged(flashChanged_);
    return true;
}

bool DeviceMemory::InRam(uint32_t address, uint32_t count) const {
    // The order of the tests keeps both unsigned subtractions from wrapping. With count 4 the last
    // offset accepted is 131072 - 4 = 131068.
    return address >= ramAddress_ && count <= kRamSize && address - ramAddress_ <= kRamSize - count;
}

bool DeviceMemory::TouchesDmxOutput(uint32_t address, uint32_t count) const {
    const uint64_t begin = address;
    // The sum is taken in 64 bits so that a range near the top of the address space does not wrap
    // to a small end.
    const uint64_t end = begin + count;
    const uint64_t areaBegin = dmxOutputAddress();
    return count > 0 && begin < areaBegin + kDmxOutputSize && end > areaBegin;
}

bool DeviceMemory::Read(uint32_t address, uint32_t count, uint8_t* out) const {
    if (InRam(address, count)) {
        std::memcpy(out, ram_.data() + (address - ramAddress_), count);
        return true;
    }
    if (!InFlash(address, count)) {
        return false;
    }
    uint32_t offset = address - FlashLayout::kBase;
    while (count > 0) {
        // Each pass stops at a block boundary: 16 bytes from offset 2040 are 8 from block 0 and 8
        // from block 1.
        const uint32_t inBlock = offset % kBlockSize;
        const uint32_t take = std::min(count, kBlockSize - inBlock);
        const auto block = flashBlocks_.find(offset / kBlockSize);
        if (block == flashBlocks_.end()) {
            std::memset(out, 0xFF, take);
        } else {
            std::memcpy(out, block->second.data() + inBlock, take);
        }
        out += take;
        offset += take;
        count -= take;
    }
    return true;
}

bool DeviceMemory::WriteRam(uint32_t address, const uint8_t* data, uint32_t count) {
    if (!InRam(address, count)) {
        return false;
    }
    std::memcpy(ram_.data() + (address - ramAddress_), data, count);
    return true;
}

uint8_t* DeviceMemory::RamAt(uint32_t address) {
    return InRam(address, 1) ? ram_.data() + (address - ramAddress_) : nullptr;
}

bool DeviceMemory::Program(uint32_t address, const uint8_t* data, uint32_t count) {
    if (!InFlash(address, count)) {
        return false;
    }
    bool allTook = true;
    const uint32_t offset = address - FlashLayout::kBase;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t& cell = BlockFor(offset + i)[(offset + i) % kBlockSize];
        // Detects bits that are set in the data but already cleared in the cell. Data 0x1F on a
        // cell of 0x0F gives 0x10, so the result is false and the cell stays 0x0F.
        if ((data[i] & ~cell) != 0) {
            allTook = false;
        }
        cell &= data[i];
    }
    SetChanged(true);
    WriteThrough(offset, count);
    return allTook;
}

void DeviceMemory::Erase(const FlashUnit& unit) {
    const uint32_t first = (unit.start - FlashLayout::kBase) / kBlockSize;
    const uint32_t last = first + unit.size / kBlockSize;
    // Dropping the blocks is the erase, since an absent block reads as 0xFF. The end is exclusive:
    // 16 KiB from offset 16384 drops blocks 8 to 15.
    flashBlocks_.erase(flashBlocks_.lower_bound(first), flashBlocks_.lower_bound(last));
    SetChanged(true);
    WriteThrough(unit.start - FlashLayout::kBase, unit.size);
}

void DeviceMemory::SetFlash(uint32_t address, const uint8_t* data, uint32_t count) {
    if (!InFlash(address, count)) {
        return;
    }
    const uint32_t offset = address - FlashLayout::kBase;
    for (uint32_t i = 0; i < count; ++i) {
        BlockFor(offset + i)[(offset + i) % kBlockSize] = data[i];
    }
}

DeviceMemory::Block& DeviceMemory::BlockFor(uint32_t flashOffset) {
    const auto [block, inserted] = flashBlocks_.try_emplace(flashOffset / kBlockSize);
    if (inserted) {
        // A new block comes zero-filled from the map; without this, its untouched bytes would read
        // as programmed to 0.
        block->second.fill(0xFF);
    }
    return block->second;
}

}  // namespace vorix::devsim
