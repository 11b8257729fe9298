#pragma once
// Optional debug trace of the device link: fixed-layout records of important calls, written to
// a file and/or sent to a UDP peer, configured by netdbg.ini in the working directory.
#include <cstdint>
#include <string>

namespace vorix {

inline constexpr uint32_t kTraceQueueLimit = 1000;

// Reads [Global] FN (trace file), IP and PO (UDP peer) from the given file and opens what it
// names; anything that fails stays off. Called once by InitDeviceLink with "netdbg.ini".
void ReadNetDebugSettings(const std::string& path = "netdbg.ini");

// Writes one record: ten little-endian u32 (format 1, time, sequence, kind, a..e, data length)
// followed by the data. Does nothing when no trace is configured, so it costs one atomic load
// on the streaming paths.
void TraceRecord(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                 const void* data, uint32_t length);

// Closes the file and the peer and drops queued records (used by tests between cases).
void CloseNetTrace();

// Records waiting for the peer (for tests and the diagnostics page).
uint32_t TraceQueueLength();

}  // namespace vorix
