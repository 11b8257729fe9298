/*
 * Translates a ControlRecord to and from its 500-byte datagram. Both directions list the 16-bit
 * fields in the same order in two tables, so a field moved in one function must move in the other
 * too.
 */
#include "devicelink/ControlPackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

// Request offsets: record fields 12..26 go to 32..46 and 32..46 to 58..72; 138 sits at 52.

size_t BuildControlRequest(uint8_t* out, const ControlRecord& r) {
    WriteCommonHeader(out, kControl, kFlagReplyRequested);
    // Clears everything behind the common header first, so the gap at 56 and the tail from 74 go
    // out as zeros. The buffer must hold all 500 bytes.
    std::memset(out + kCommonHeaderLength, 0, kControlRequestLength - kCommonHeaderLength);
    PutU16(out + 22, r.networkMode);
    PutU32(out + 24, r.dmxAuxAddress);
    PutU32(out + 28, r.dmxOutputAddress);
    const uint16_t first[8] = {r.dmxAuxSize, r.dmxOutputSize, r.field16, r.targetState,
                               r.field20,    r.shutter,       r.field24, r.field26};
    for (size_t i = 0; i < 8; ++i) {
        // Position in the table fixes the offset: shutter is entry 5 and lands at 32 + 10 = 42.
        PutU16(out + 32 + 2 * i, first[i]);
    }
    PutU32(out + 48, r.field28);
    PutU32(out + 52, kControlConstant);
    const uint16_t second[8] = {r.field32, r.sampleMode, r.dmxInput, r.field38,
                                r.field40, r.field42,    r.identify, r.setupMode};
    for (size_t i = 0; i < 8; ++i) {
        // The same rule from base 58: identify is entry 6 and lands at 70.
        PutU16(out + 58 + 2 * i, second[i]);
    }
    return kControlRequestLength;
}

bool ParseControlRequest(const uint8_t* datagram, size_t length, ControlRecord& r) {
    // The length is tested first, so byte 14 is not read from a shorter datagram. On false the
    // record is left as it was.
    if (length != kControlRequestLength || datagram[14] != kControl) {
        return false;
    }
    r.networkMode = GetU16(datagram + 22);
    r.dmxAuxAddress = GetU32(datagram + 24);
    r.dmxOutputAddress = GetU32(datagram + 28);
    uint16_t* const first[8] = {&r.dmxAuxSize, &r.dmxOutputSize, &r.field16, &r.targetState,
                                &r.field20,    &r.shutter,       &r.field24, &r.field26};
    for (size_t i = 0; i < 8; ++i) {
        *first[i] = GetU16(datagram + 32 + 2 * i);
    }
    r.field28 = GetU32(datagram + 48);
    uint16_t* const second[8] = {&r.field32, &r.sampleMode, &r.dmxInput, &r.field38,
                                 &r.field40, &r.field42,    &r.identify, &r.setupMode};
    for (size_t i = 0; i < 8; ++i) {
        *second[i] = GetU16(datagram + 58 + 2 * i);
    }
    return true;
}

}  // namespace vorix::wire
