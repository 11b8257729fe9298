#pragma once
// The Settings controls as values, and the two directions between them and a DataSet: showing
// a record (with the write-backs that clean it on the way) and storing edited controls into
// it. Pure: the pages only copy these values to and from their widgets.
#include <array>
#include <cstdint>
#include <string>

namespace vorix::maintenance {

inline constexpr int kExpertModeCount = 14;
inline constexpr int kWatchdogCount = 12;
// Item index -> code of the expert operating modes (byte 53 holds 255 - code) ...
inline constexpr std::array<uint8_t, kExpertModeCount> kExpertModeCodes = {
    0, 1, 2, 3, 4, 5, 6, 7, 12, 140, 13, 141, 100, 228};
// ... and of the bridge receiver's watchdog (byte 52; one unit is 5 seconds).
inline constexpr std::array<uint8_t, kWatchdogCount> kWatchdogCodes = {255, 2,  4,  6,   9,   12,
                                                                       24,  36, 60, 120, 180, 240};
inline constexpr std::array<uint8_t, 7> kFrameRates = {1, 5, 10, 20, 25, 40, 50};

// The items of the selection lists, in the order of their item indexes.
inline constexpr std::array<const char*, kExpertModeCount> kExpertModeItems = {
    "DHCP w/o AutoIP fallback",
    "DHCP w/ AutoIP fallback",
    "AutoIP",
    "Internal IP address",
    "192.168.0.[DIP-Switches]",
    "192.168.1.[DIP-Switches]",
    "192.168.2.[DIP-Switches]",
    "192.168.254.[DIP-Switches]",
    "ILDA bridge transmitter (DIP-Switches)",
    "ILDA bridge transmitter (Internal IP)",
    "ILDA bridge receiver (DIP-Switches)",
    "ILDA bridge receiver (Internal IP)",
    "DMX standalone (DHCP)",
    "DMX standalone (Internal IP)"};
inline constexpr std::array<const char*, kWatchdogCount> kWatchdogItems = {
    "disabled", "10sec", "20sec", "30sec", "45sec", "1min",
    "2min",     "3min",  "5min",  "10min", "15min", "20min"};
inline constexpr std::array<const char*, 6> kDmxOutSourceItems = {
    "Host (Lasershow Software)", "DMX In (=DMX Thru)",    "ArtNet to DMX",
    "Merge Host & DMX In",       "Merge ArtNet & DMX In", "ArtNet Player"};
inline constexpr std::array<const char*, 3> kDmxInSourceItems = {"DMX In Port", "ArtNet Input",
                                                                 "Merge ArtNet & DMX In"};
inline constexpr std::array<const char*, 2> kInternalDmxSourceItems = {"DMX In Port",
                                                                       "ArtNet Input"};
inline constexpr std::array<const char*, 3> kDmx2ArtEnabledItems = {"Only in ILDA Bridge Mode",
                                                                    "Never", "Always"};
inline constexpr std::array<const char*, 2> kLedModeItems = {"standard blinker",
                                                             "toggle on frame repetition"};
inline constexpr std::array<const char*, 7> kFrameRateItems = {"1",  "5",  "10", "20",
                                                               "25", "40", "50"};
inline constexpr std::array<const char*, 3> kPlayerOutputItems = {"local only",
                                                                  "ArtNet & DMX connector", "both"};
inline constexpr std::array<const char*, 2> kPlayerDataSourceItems = {"Local (SD Card)", "Extern"};
inline constexpr std::array<const char*, 2> kPlayerPlayModeItems = {"Single", "Continuous"};
// The auto-start file: off, or the index of the file on the SD card.
inline constexpr std::array<const char*, 33> kAutoStartItems = {
    "OFF", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
    "11",  "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
    "22",  "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};

// Fixed-length texts of the record: offset and width.
struct TextField {
    size_t offset;
    size_t width;
};
inline constexpr std::array<TextField, 8> kTextFields = {
    {{192, 32}, {224, 32}, {256, 8}, {264, 8}, {272, 32}, {304, 32}, {336, 8}, {344, 8}}};

struct DataSetControls {
    // Manuf.String1/2, Manuf.Serial1/2, User String 1/2, User Serial 1/2.
    std::array<std::string, 8> texts;
    int ledMode = 0;  // shown only
    bool dmx2ArtToBridgeIp = false;
    int dmx2ArtEnabled = 0;  // shown only
    int expertMode = 0;
    bool bridgeFromDip = false;  // else the manual address
    bool bridgeShutter = false;  // "Transmit Shutter in ILDA Bridge Mode", hidden, never loaded
    std::string mac;
    std::string ipAddress, netmask, gateway, bridgeIp, dmx2ArtIp;
    int watchdog = 0;
    int dmxOutSource = 0, dmxInSource = 0, internalDmxSource = 0;
    bool djMode = false;
    bool dmxSignalIn = false;
    bool artPollReply = false;
    std::string artNetUniverse, dmx2ArtUniverse, expertDmxAddress;
    bool ildaEnabled = false;  // shown only
    std::string scanSpeed;
    int frameRate = 0;
    bool webInterface = false, autoPlaySuspend = false, autoPlayResume = false;
    std::string ws2811Universe, stripeLength;
    int autoStartIndex = 0;
    int playerOutput = 0, playerDataSource = 0, playerPlayMode = 0;
    // Shown read-only on "General".
    uint32_t numberOfWrites = 0;
    std::string writeTimestamp;  // UTC
    uint16_t rwErrors = 0;
};

// Update_Data_Set_Controls: the record shown as controls. Unset universes (0xFFFF) become 0 and
// out-of-range player values their defaults in the record itself.
DataSetControls ShowDataSet(uint8_t* dataSet, const uint8_t mac[6]);

// Read_Data_Set_Controls: the controls stored into the record and the device MAC, in the
// order and with the limits and defaults of the page. Fields that do not parse stay unchanged
// (MAC and IPv4) or take their default (decimal edits).
void StoreControls(const DataSetControls& controls, uint8_t* dataSet, uint8_t mac[6]);

// "a.b.c.d" with four decimal octets 0..255 -> (a << 24) | ... | d; false otherwise.
bool ParseIpv4(const std::string& text, uint32_t& address);
std::string FormatIpv4(uint32_t address);

}  // namespace vorix::maintenance
