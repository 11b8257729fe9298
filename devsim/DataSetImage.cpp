/*
 * Builds the configuration record a simulated device starts with. A zeroed block is filled from
 * the device's configuration and sealed last, because a later change would no longer match the
 * seal.
 */
#include "devsim/DataSetImage.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::devsim {
namespace {

// Stands for the moment the record was last written: 2024-01-01 00:00:00 UTC.
constexpr uint32_t kFactoryTimestamp = 1704067200u;

}  // namespace

DataSetBytes FactoryDataSet(const SimDeviceConfig& config, uint32_t writeCounter) {
    DataSetBytes image{};
    PutU32(image.data() + 4 * kConfigWriteCounterWord, writeCounter);
    PutU32(image.data() + dataset::kTimestamp, kFactoryTimestamp);

    image[kConfigFlagsByte] = kConfigStoredAddressBit;
    // The default identity 56534D00:20240001:00000001 gives 56534D01, hence the MAC address
    // 02:02:56:53:4D:01.
    const uint32_t macTail = config.identity[0] ^ config.identity[2];
    const uint8_t mac[6] = {0x02,
                            0x02,
                            static_cast<uint8_t>(macTail >> 24),
                            static_cast<uint8_t>(macTail >> 16),
                            static_cast<uint8_t>(macTail >> 8),
                            static_cast<uint8_t>(macTail)};
    std::memcpy(image.data() + kConfigStoredAddressOffset, mac, sizeof mac);

    PutU32(image.data() + dataset::kIpAddress, ntohl(config.address));
    PutU32(image.data() + dataset::kNetmask, 0xFF000000u);

    // A name of 32 bytes fills the field without a terminating zero; longer ones are cut.
    std::memcpy(image.data() + dataset::kName, config.name.data(),
                std::min(config.name.size(), dataset::kNameLength));
    image[dataset::kLockFlags] = config.lockFlags;
    PutU16(image.data() + dataset::kOptionFlags, config.optionFlags);
    PutU16(image.data() + dataset::kArtNetUniverse, config.artNetUniverse);
    SealConfigBlock(image.data());
    return image;
}

}  // namespace vorix::devsim
