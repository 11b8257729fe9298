/*
 * Translates between the raw bytes of a device's data set and the values of the controls that edit
 * it. ShowDataSet decodes the bytes and replaces some out-of-range values in the data set itself;
 * StoreControls encodes the controls back into the same offsets, limiting or defaulting what does
 * not fit. Several fields are stored inverted, so both directions have to change together.
 * StoreControls keeps bits that no control covers, so it needs the current data set in its buffer,
 * not an empty one.
 */
#include "maintenance/DataSetControls.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "devicelink/ByteOrder.h"
#include "maintenance/DataSetFixes.h"

namespace vorix::maintenance {
namespace {

// Byte offsets into the data set. The watchdog, expert mode, lock flags, player modes and
// auto-start are single bytes, the addresses take four, and the others are 16-bit words.
constexpr size_t kDmxConfig = 34;
constexpr size_t kSdCard = 36;
constexpr size_t kOptionFlags = 40;
constexpr size_t kBridgeIp = 42;
constexpr size_t kDmx2ArtIp = 46;
constexpr size_t kWatchdog = 52;
constexpr size_t kExpertMode = 53;
constexpr size_t kExpertDmxAddress = 54;
constexpr size_t kIpAddress = 68;
constexpr size_t kGateway = 72;
constexpr size_t kNetmask = 76;
constexpr size_t kLockFlags = 354;
constexpr size_t kPlayerFlags = 932;
constexpr size_t kWs2811Universe = 934;
constexpr size_t kStripeCode = 936;
constexpr size_t kPlayerModes = 938;
constexpr size_t kAutoStart = 939;

constexpr uint32_t kMaxUniverse = 32768;

// A decimal edit: its value when the whole text is a number, else the default. Negative
// entries become large unsigned values, so that the upper limit catches them.
uint32_t ParseDecimal(const std::string& text, uint32_t fallback) {
    int value = 0;
    char rest = 0;
    // The %c catches anything after the number: "12a" gives two matches and so the default, as
    // does an empty text.
    if (std::sscanf(text.c_str(), "%d%c", &value, &rest) != 1) {
        return fallback;
    }
    return static_cast<uint32_t>(value);
}

// Stops at the width, because a text that fills its field has no terminator.
std::string Text(const uint8_t* field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(field), length);
}

int FrameRateIndex(uint32_t rate) {
    for (int i = 0; i < 6; ++i) {
        if (kFrameRates[i] == rate) {
            return i;
        }
    }
    // One past the last table index stands for a rate that is not in the table; StoreControls
    // turns it into 50.
    return 6;
}

std::string UtcText(uint32_t seconds) {
    const std::time_t time = seconds;
    std::tm utc{};
    // The _r form fills the caller's structure instead of a static one shared between threads.
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

}  // namespace

bool ParseIpv4(const std::string& text, uint32_t& address) {
    int octets[4] = {};
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &octets[0], &octets[1], &octets[2], &octets[3],
                    &rest) != 4) {
        return false;
    }
    uint32_t value = 0;
    for (int octet : octets) {
        if (octet < 0 || octet > 255) {
            return false;  // would spill into the neighbouring octets
        }
        value = (value << 8) | static_cast<uint32_t>(octet);
    }
    address = value;
    return true;
}

std::string FormatIpv4(uint32_t address) {
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>(address & 0xFF));
    return text;
}

// Writes to d as well: unusable universes, stripe code and auto-start index are replaced there, so
// the buffer agrees with what is shown.
DataSetControls ShowDataSet(uint8_t* d, const uint8_t mac[6]) {
    DataSetControls c;
    for (size_t i = 0; i < kTextFields.size(); ++i) {
        c.texts[i] = Text(d + kTextFields[i].offset, kTextFields[i].width);
    }
    const uint16_t options = GetU16(d + kOptionFlags);
    // Stored inverted in bits 4 to 6, so a field with all bits set shows as 0.
    c.ledMode = 7 - ((d[kLockFlags] >> 4) & 7);
    c.dmx2ArtToBridgeIp = (options & (1u << 4)) != 0;
    c.dmx2ArtEnabled = 3 - ((d[kLockFlags] >> 2) & 3);
    c.expertMode = 0;
    for (int i = 0; i < kExpertModeCount; ++i) {
        // The byte holds 255 minus the code. A byte that matches no code leaves the mode at 0.
        if (255 - kExpertModeCodes[i] == d[kExpertMode]) {
            c.expertMode = i;
            break;
        }
    }
    c.bridgeFromDip = (options & (1u << 2)) != 0;
    char macText[20];
    std::snprintf(macText, sizeof macText, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    c.mac = macText;
    c.ipAddress = FormatIpv4(GetU32(d + kIpAddress));
    c.netmask = FormatIpv4(GetU32(d + kNetmask));
    c.gateway = FormatIpv4(GetU32(d + kGateway));
    c.bridgeIp = FormatIpv4(GetU32(d + kBridgeIp));
    c.dmx2ArtIp = FormatIpv4(GetU32(d + kDmx2ArtIp));
    c.watchdog = 0;
    // Starts at 1 because 0 is already the answer for a code that is not found.
    for (int i = 1; i < kWatchdogCount; ++i) {
        if (kWatchdogCodes[i] == d[kWatchdog]) {
            c.watchdog = i;
        }
    }
    const uint16_t dmx = GetU16(d + kDmxConfig);
    // The three sources are inverted like the LED mode: a word of 0xFFFF shows 0 for each of them.
    c.dmxOutSource = 15 - (dmx & 0xF);
    c.dmxInSource = 15 - ((dmx >> 4) & 0xF);
    c.internalDmxSource = 3 - ((dmx >> 8) & 3);
    c.djMode = (dmx & (1u << 10)) != 0;
    c.dmxSignalIn = (dmx & (1u << 11)) != 0;
    c.artPollReply = (dmx & (1u << 15)) != 0;
    for (size_t offset : {kArtNetUniverseOffset, kDmxToArtNetUniverseOffset}) {
        // All bits set is taken as no universe and becomes 0.
        if (GetU16(d + offset) == 0xFFFF) {
            PutU16(d + offset, 0);
        }
    }
    c.artNetUniverse = std::to_string(GetU16(d + kArtNetUniverseOffset));
    c.dmx2ArtUniverse = std::to_string(GetU16(d + kDmxToArtNetUniverseOffset));
    // Stored counting from 0 in nine bits and shown from 1, so 0 shows as 1 and 511 as 512.
    c.expertDmxAddress = std::to_string((GetU16(d + kExpertDmxAddress) & 0x1FF) + 1);
    const uint16_t sd = GetU16(d + kSdCard);
    c.ildaEnabled = (sd & (1u << 13)) != 0;
    // The word packs the scan speed in bits 0 to 5, the frame rate in bits 6 to 12 and the ILDA
    // switch in bit 13.
    const uint32_t speed = sd & 0x3F;
    // An out-of-range speed only shows as 20; the data set keeps its value until the controls are
    // stored.
    c.scanSpeed = std::to_string(speed < 5 || speed > 60 ? 20 : speed);
    c.frameRate = FrameRateIndex((sd >> 6) & 0x7F);
    const uint16_t player = GetU16(d + kPlayerFlags);
    c.webInterface = (player & 1) != 0;
    c.autoPlaySuspend = (player & 2) != 0;
    c.autoPlayResume = (player & 4) != 0;
    if (GetU16(d + kWs2811Universe) > kMaxUniverse) {
        PutU16(d + kWs2811Universe, 1);
    }
    c.ws2811Universe = std::to_string(GetU16(d + kWs2811Universe));
    if (GetU16(d + kStripeCode) > 255) {
        PutU16(d + kStripeCode, 255);
    }
    // The code counts groups of four, less one: 59 stands for 240 and 255 for 1,024.
    c.stripeLength = std::to_string((GetU16(d + kStripeCode) + 1) * 4);
    if (d[kAutoStart] > 32) {
        d[kAutoStart] = 0;
    }
    c.autoStartIndex = d[kAutoStart];
    const uint8_t modes = d[kPlayerModes];
    // A field with all its bits set counts as unset and shows the first choice; the same holds for
    // the two fields below.
    c.playerOutput = (modes & 7) == 7 ? 0 : modes & 7;
    c.playerDataSource = ((modes >> 3) & 7) == 7 ? 0 : (modes >> 3) & 7;
    c.playerPlayMode = ((modes >> 6) & 3) == 3 ? 0 : (modes >> 6) & 3;
    c.numberOfWrites = GetU32(d + kWriteCountOffset);
    c.writeTimestamp = UtcText(GetU32(d + kWriteTimestampOffset));
    c.rwErrors = GetU16(d + kRwErrorsOffset);
    return c;
}

// d must hold the data set being edited and mac the current address, as both keep what the
// controls do not replace.
void StoreControls(const DataSetControls& c, uint8_t* d, uint8_t mac[6]) {
    // 1. Texts, cut to their field; a text of full width has no terminator.
    for (size_t i = 0; i < kTextFields.size(); ++i) {
        uint8_t* field = d + kTextFields[i].offset;
        // Cleared first, so that a shorter text leaves no tail of the old one.
        std::memset(field, 0, kTextFields[i].width);
        std::memcpy(field, c.texts[i].data(), std::min(c.texts[i].size(), kTextFields[i].width));
    }
    // 2. Option flags.
    uint16_t options = GetU16(d + kOptionFlags);
    // Bit 3 is inverted: it starts set and is cleared when bridgeShutter is on. Bits 2 and 4 start
    // cleared, and the rest of the word stays.
    options = static_cast<uint16_t>((options | (1u << 3)) & ~((1u << 2) | (1u << 4)));
    if (c.bridgeShutter) {
        options &= static_cast<uint16_t>(~(1u << 3));
    }
    if (c.dmx2ArtToBridgeIp) {
        options |= 1u << 4;
    }
    if (c.bridgeFromDip) {
        options |= 1u << 2;
    }
    PutU16(d + kOptionFlags, options);
    // 3. Expert mode.
    const int expert = c.expertMode >= 0 && c.expertMode < kExpertModeCount ? c.expertMode : 0;
    d[kExpertMode] = static_cast<uint8_t>(255 - kExpertModeCodes[expert]);
    // 4. MAC, when it parses as six hexadecimal fields.
    unsigned bytes[6] = {};
    char rest = 0;
    // A seventh match would mean text after the last field, so exactly 6 is required; otherwise
    // mac stays as it was.
    if (std::sscanf(c.mac.c_str(), "%x:%x:%x:%x:%x:%x%c", &bytes[0], &bytes[1], &bytes[2],
                    &bytes[3], &bytes[4], &bytes[5], &rest) == 6) {
        for (int i = 0; i < 6; ++i) {
            mac[i] = static_cast<uint8_t>(bytes[i]);
        }
    }
    // 5. IPv4 fields that parse.
    const std::pair<const std::string*, size_t> addresses[] = {{&c.ipAddress, kIpAddress},
                                                               {&c.netmask, kNetmask},
                                                               {&c.gateway, kGateway},
                                                               {&c.bridgeIp, kBridgeIp},
                                                               {&c.dmx2ArtIp, kDmx2ArtIp}};
    for (const auto& [text, offset] : addresses) {
        uint32_t address = 0;
        // An address that does not parse leaves the stored one in place.
        if (ParseIpv4(*text, address)) {
            PutU32(d + offset, address);
        }
    }
    // 6. Watchdog.
    const int watchdog = c.watchdog >= 0 && c.watchdog < kWatchdogCount ? c.watchdog : 0;
    // An index outside the table falls back to its first entry, as with the expert mode.
    d[kWatchdog] = kWatchdogCodes[watchdog];
    // 7. DMX configuration.
    uint32_t dmx = static_cast<uint32_t>((15 - c.dmxOutSource) & 0xF) |
                   (static_cast<uint32_t>((15 - c.dmxInSource) & 0xF) << 4) |
                   (static_cast<uint32_t>((3 - c.internalDmxSource) & 3) << 8) |
                   (GetU16(d + kDmxConfig) & 0x7000u);
    // Bits 12 to 14 were taken over from the old word; bits 10, 11 and 15 are still 0 here and get
    // set only by their switches.
    dmx |= c.djMode ? 0x400u : 0;
    dmx |= c.dmxSignalIn ? 0x800u : 0;
    dmx |= c.artPollReply ? 0x8000u : 0;
    PutU16(d + kDmxConfig, static_cast<uint16_t>(dmx));
    // 8. Decimal edits with defaults and limits (unsigned: negative counts as too large).
    uint32_t universe = ParseDecimal(c.artNetUniverse, 0);
    PutU16(d + kArtNetUniverseOffset,
           static_cast<uint16_t>(universe > kMaxUniverse ? 0 : universe));
    universe = ParseDecimal(c.dmx2ArtUniverse, 0);
    PutU16(d + kDmxToArtNetUniverseOffset,
           static_cast<uint16_t>(universe > kMaxUniverse ? 0 : universe));
    uint32_t address = ParseDecimal(c.expertDmxAddress, 1);
    if (address == 0 || address > 512) {
        address = 1;
    }
    // Back to counting from 0: 512 is stored as 511.
    PutU16(d + kExpertDmxAddress, static_cast<uint16_t>(address - 1));
    uint32_t speed = ParseDecimal(c.scanSpeed, 20);
    if (speed < 5 || speed > 60) {
        speed = 20;
    }
    // 9. Frame rate beside the scan speed; bits 13-15 kept.
    const uint32_t rate = c.frameRate >= 0 && c.frameRate < 6 ? kFrameRates[c.frameRate] : 50;
    const uint16_t sd = GetU16(d + kSdCard);
    // Rate 50 and speed 20 give 50 << 6 = 0xC80, plus 0x14 = 0xC94. Rates have to fit in seven
    // bits or they would reach the kept ones.
    PutU16(d + kSdCard, static_cast<uint16_t>((sd & 0xE000u) | (rate << 6) | speed));
    // 10. Player flags.
    uint16_t player = GetU16(d + kPlayerFlags) & static_cast<uint16_t>(~7u);
    // Only the lowest three bits were cleared, so the other player flags survive.
    player |= (c.webInterface ? 1 : 0) | (c.autoPlaySuspend ? 2 : 0) | (c.autoPlayResume ? 4 : 0);
    PutU16(d + kPlayerFlags, player);
    // 11. LED stripes.
    universe = ParseDecimal(c.ws2811Universe, 1);
    PutU16(d + kWs2811Universe, static_cast<uint16_t>(universe > kMaxUniverse ? 1 : universe));
    uint32_t length = ParseDecimal(c.stripeLength, 240);
    length = length > 1024 ? 1024 : length < 4 ? 4 : length;
    // The division rounds down to a multiple of four: 242 is stored as 59 and shows as 240 next
    // time. The lower limit of 4 keeps the result from going below 0.
    PutU16(d + kStripeCode, static_cast<uint16_t>(length / 4 - 1));
    // 12. Auto-start file and player modes.
    d[kAutoStart] = static_cast<uint8_t>(c.autoStartIndex);
    // The parts are not masked, so playerOutput and playerDataSource must be within 0 to 7 and
    // playerPlayMode within 0 to 3; a larger value would change its neighbour or be cut off.
    d[kPlayerModes] =
        static_cast<uint8_t>((c.playerPlayMode << 6) | (c.playerDataSource << 3) | c.playerOutput);
}

}  // namespace vorix::maintenance
