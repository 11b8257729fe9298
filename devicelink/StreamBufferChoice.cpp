/*
 * Picks the record for a new stream buffer by its distance from the playing identifier, counted on
 * a circle of 2,048.
 */
#include "devicelink/StreamBufferChoice.h"

namespace vorix {

int ChooseStreamBufferRecord(StreamBuffer (&records)[32], uint16_t playingId, int sendingIndex) {
    int farthest = -1;
    uint16_t farthestAhead = 0;
    for (int i = 0; i < 32; ++i) {
        StreamBuffer& record = records[i];
        // The mask makes the distance survive identifier wrap: playing 5 and record 2040 give 13
        // behind, so that record is taken at once.
        const uint16_t behind = (playingId - record.identifier) & (kStreamBufferIdModulus - 1);
        if (behind >= 1 && behind <= 1024) {
            return i;
        }
        const uint16_t ahead = (record.identifier - playingId) & (kStreamBufferIdModulus - 1);
        if (ahead > 31) {
            record.state.store(StreamBufferState::Free);
        }
        if (i != sendingIndex && ahead < 1024 && (farthest < 0 || ahead > farthestAhead)) {
            farthest = i;
            farthestAhead = ahead;
        }
    }
    return farthest < 0 ? 0 : farthest;
}

}  // namespace vorix
