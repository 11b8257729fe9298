#pragma once
// What the ArtNet page shows and reads, decided without widgets.
#include <cstdint>
#include <string>
#include <vector>

namespace vorix::artnet {

inline constexpr char kNoSourceText[] = "No ArtNet source selected.";
inline constexpr char kCannotWriteText[] = "Cannot open file for writing.";
inline constexpr char kCannotBindText[] = "Couldn't bind to ArtNet server port.";
inline constexpr char kSaveTitle[] = "Select name of ArtNet file to be stored";
inline constexpr char kVapFilter[] = "Vorix ArtNet Player (*.vap)";
inline constexpr char kCannotReadText[] = "Cannot open file for reading.";
inline constexpr char kNotARecordingText[] = "This is no Vorix ArtNet Player file.";
inline constexpr char kNoDestinationText[] =
    "The recording names no destination: enter an ArtNet destination IP.";

// "senders found: %i".
std::string SendersFoundText(int count);
// "%i:%s": 1-based number and dotted address (network byte order).
std::string SenderItemText(int index, uint32_t address);
// "%i packets, %8.3f MB" (bytes / 2^20), and ", %u write errors" while there are any.
std::string RecorderStatusText(uint32_t packets, uint64_t bytes, uint32_t writeErrors);
// "The file is cut after record %u: only the records before it are played."
std::string CutFileText(uint32_t records);
// Four decimal numbers "%d.%d.%d.%d" (each kept to its low byte) as an address in network byte
// order; 0.0.0.0 when the text does not read as four numbers.
uint32_t DestinationAddress(const std::string& text);

}  // namespace vorix::artnet
