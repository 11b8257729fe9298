#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devsim/FlashLayout.h"
#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// The device's address space as the memory commands see it: RAM from the configured RAM
// address and the internal flash from 0x08000000. RAM holds, from its start, the stream
// parameter block, the stream buffer area (+64, 64 KiB), the staging area the flash is
// programmed from (+2,000, up to 1,024 bytes) and the DMX output (+64+65,536, 513 bytes) and
// auxiliary (+520 behind it, 516 bytes) areas.
//
// Flash behaves like the real part: it reads as 0xFF when erased, erasing works on whole pages
// or sectors, and programming can only clear bits (new = old AND data). Its content is kept per
// 2 KiB block and only where it is not erased, so that a few hundred devices stay cheap.
class DeviceMemory {
  public:
    static constexpr uint32_t kRamSize = 128 * 1024;
    static constexpr uint32_t kStreamBufferOffset = 64;
    static constexpr uint32_t kStreamBufferSize = 65536;
    static constexpr uint32_t kStagingOffset = 2000;
    static constexpr uint32_t kStagingSize = 1024;
    static constexpr uint32_t kDmxOutputOffset = kStreamBufferOffset + kStreamBufferSize;
    static constexpr uint32_t kDmxOutputSize = 513;
    static constexpr uint32_t kDmxAuxOffset = kDmxOutputOffset + 520;
    static constexpr uint32_t kDmxAuxSize = 516;

    // RAM zeroed, flash erased apart from the DataSet copies the configuration asks for.
    explicit DeviceMemory(const SimDeviceConfig& config);
    ~DeviceMemory();
    DeviceMemory(const DeviceMemory&) = delete;
    DeviceMemory& operator=(const DeviceMemory&) = delete;

    const FlashLayout& flash() const { return layout_; }
    uint32_t ramAddress() const { return ramAddress_; }
    uint32_t stagingAddress() const { return ramAddress_ + kStagingOffset; }
    uint32_t dmxOutputAddress() const { return ramAddress_ + kDmxOutputOffset; }
    uint32_t dmxAuxAddress() const { return ramAddress_ + kDmxAuxOffset; }

    bool InRam(uint32_t address, uint32_t count) const;
    bool InFlash(uint32_t address, uint32_t count) const {
        return layout_.Contains(address, count);
    }
    // True when [address, address + count) overlaps the DMX output area.
    bool TouchesDmxOutput(uint32_t address, uint32_t count) const;

    // Copies count bytes from RAM or flash (one region, not across both); false outside them.
    bool Read(uint32_t address, uint32_t count, uint8_t* out) const;
    // Writes RAM only (flash changes through Program and Erase); false outside RAM.
    bool WriteRam(uint32_t address, const uint8_t* data, uint32_t count);
    uint8_t* RamAt(uint32_t address);  // null outside RAM; valid up to the end of RAM

    // Programs flash the way the cells allow: every byte becomes old AND data. Returns false
    // when some bit would have had to go from 0 to 1 (the byte then keeps the AND) or the range
    // does not lie in flash (nothing changes then).
    bool Program(uint32_t address, const uint8_t* data, uint32_t count);
    // Sets [unit.start, unit.start + unit.size) to 0xFF.
    void Erase(const FlashUnit& unit);

    // Test hook: puts bytes into flash as they are, bypassing the AND rule; ignored outside it.
    void SetFlash(uint32_t address, const uint8_t* data, uint32_t count);

    // Whether flash was erased or programmed since the last lock or restart into the
    // application: a device powered on then starts its boot loader.
    bool flashChanged() const { return flashChanged_; }
    void FlashSettled() { SetChanged(false); }

    // Power-on after a cut: flash (and whether it changed) is all that survives.
    void TakeFlashFrom(const DeviceMemory& other);

    // Keeps flash in a file: loads it now (a file of another size is started afresh) and writes
    // every erase and program through, so that a killed process is a power cut. The first byte
    // behind the flash image is the changed flag. False when the file cannot be used.
    bool KeepFlashIn(const std::string& path);

  private:
    static constexpr uint32_t kBlockSize = 2048;
    using Block = std::array<uint8_t, kBlockSize>;

    Block& BlockFor(uint32_t flashOffset);  // materialises an erased block
    void WriteThrough(uint32_t flashOffset, uint32_t count);
    void SetChanged(bool changed);

    uint32_t ramAddress_;
    std::vector<uint8_t> ram_;
    FlashLayout layout_;
    std::map<uint32_t, Block> flashBlocks_;  // by block index; absent = erased
    bool flashChanged_ = false;
    int flashFile_ = -1;  // write-through file, -1 = none
};

}  // namespace vorix::devsim
