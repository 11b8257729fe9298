/*
 * Turns one station record into the next step for its device and into the words shown for it.
 * ChoosePassStep weighs what earlier passes left in the record against what the device runs now;
 * it changes nothing itself, and the caller sets the matching state bits. The text functions read
 * those same bits, so the order in which they test them decides which wording wins when several
 * are set.
 */
#include "maintenance/BatchRecord.h"

#include <cstdio>

#include "maintenance/FirmwareFile.h"
#include "maintenance/FirmwareFlash.h"

namespace vorix::maintenance {

using namespace batch_bits;

void BatchRecord::Clear() {
    *this = BatchRecord{};
}

bool BatchLoadAddressFits(uint32_t loadAddress) {
    return loadAddress == 0 || loadAddress == kDefaultLoadAddress;
}

// A device that needs everything gets EnterBootLoader, Protect, Program and Test in turn, one per
// pass. Past the first pass the choice rests on what the device reports, not on the step bits, so
// a step that had no effect is simply chosen again.
PassStep ChoosePassStep(const BatchRecord& record, uint32_t firmwareKind, uint32_t imageNumber,
                        uint32_t loadAddress) {
    // Refusals come before step 1, so that nothing is changed on such a device.
    if (record.state == 0) {
        if (record.flashPageKind != 2) {
            return PassStep::RefuseKind;
        }
        if (!FirmwareSuitsBootLoader(imageNumber, record.bootLoader)) {
            return PassStep::RefuseBootLoader;
        }
        if (!BatchLoadAddressFits(loadAddress)) {
            return PassStep::RefuseLoadAddress;
        }
    }
    // The target starts as the first reported number plus one and becomes the image number only
    // after programming succeeded. A device at 500 differs from its target 501 and is flashed with
    // image 620; once it reports 620 against target 620, it is tested.
    const bool atTarget = record.firmware == record.target;
    const bool inBootLoader = firmwareKind == kFirmwareBootLoader;
    if (!atTarget && !inBootLoader) {
        return PassStep::EnterBootLoader;
    }
    if (!atTarget) {
        // Level 0 is below the wanted 1 and asks for protection first; from level 1 on,
        // programming may begin.
        return record.protectionLevel < record.wantedProtection ? PassStep::Protect
                                                                : PassStep::Program;
    }
    if (firmwareKind == kFirmwareApplication) {
        return PassStep::Test;
    }
    return PassStep::NothingToDo;
}

std::string BatchDeviceLine(const BatchRecord& record, uint32_t imageNumber) {
    char head[64];
    std::snprintf(head, sizeof head, "Device %08X-%08X-%08X: ", record.identity[0],
                  record.identity[1], record.identity[2]);
    std::string line = head;
    if ((record.state & kStep1) != 0) {
        line += "Step 1. ";
    }
    if ((record.state & kStep2) != 0) {
        line += "Step 2. ";
    }
    if ((record.state & kStep3) != 0) {
        line += "Step 3. ";
    }
    bool error = false;
    // A status word of 0x0400 raises neither error, 0x0401 has a card but one switch on, and 0 has
    // no card. The word dates from the last open, so a card inserted since then does not show yet.
    if ((record.statusWord & kStatusCardPresent) == 0) {
        line += "ERROR:No SD-Card! ";
        error = true;
    }
    if ((record.statusWord & kStatusDipSwitches) != 0) {
        line += "ERROR:DIP switches not OFF! ";
        error = true;
    }
    if ((record.state & kCardError) != 0) {
        line += "ERROR:SD-Card ERR, ";
        error = true;
    }
    if ((record.state & kTestDone) != 0) {
        line += "FINISHED WITH ";
        line += error ? "ERROR!" : "SUCCESS!";
    }
    if ((record.state & kNothingToDo) != 0) {
        line += " NOTHING TO DO!";
    }
    if ((record.state & kRefusedKind) != 0) {
        line += "REFUSED: 2 KiB flash pages, not programmed here!";
    }
    if ((record.state & kRefusedBootLoader) != 0) {
        line += "REFUSED: " + UnsuitableFirmwareText(imageNumber, record.bootLoader);
    }
    if ((record.state & kRefusedLoadAddress) != 0) {
        line += "REFUSED: image not loaded at 0x08008000, not programmed here!";
    }
    return line + "\r\n";
}

std::string BatchStatusText(uint32_t imageNumber, const BatchCounts& counts,
                            const BatchRecord* records, int recordCount) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "Firmware to be flashed: %i\r\n"
                  "Connected devices:%i, Unprogrammed devices:%i, Opened devices:%i\r\n\r\n",
                  static_cast<int>(imageNumber), counts.connected, counts.unprogrammed,
                  counts.opened);
    std::string text = head;
    for (int i = 0; i < recordCount; ++i) {
        if (records[i].presence != 0) {
            text += BatchDeviceLine(records[i], imageNumber);
        }
    }
    return text;
}

std::string BatchStepName(const BatchRecord& record) {
    const uint32_t s = record.state;
    // Later stages are tested first because older bits stay set: after a successful step 3 the
    // state holds both kStep3 and kProgrammed and must read as the test stage. A failed step 3
    // leaves kStep3 without kProgrammed and still reads as programming.
    if ((s & kRefusals) != 0) {
        return "refused";
    }
    if ((s & kTestDone) != 0) {
        return "finished";
    }
    if ((s & kNothingToDo) != 0) {
        return "nothing to do";
    }
    if ((s & kProgramming) != 0) {
        return "3 programming";
    }
    if ((s & kProgrammed) != 0) {
        return "4 test";
    }
    if ((s & kStep3) != 0) {
        return "3 programming";
    }
    if ((s & kStep2) != 0) {
        return "2 protection";
    }
    if ((s & kStep1) != 0) {
        return "1 boot loader";
    }
    return "waiting";
}

std::string BatchResultName(const BatchRecord& record) {
    const uint32_t s = record.state;
    if ((s & kRefusedKind) != 0) {
        return "refused: 2 KiB pages";
    }
    if ((s & kRefusedBootLoader) != 0) {
        return "refused: boot loader";
    }
    if ((s & kRefusedLoadAddress) != 0) {
        return "refused: load address";
    }
    if ((s & kNothingToDo) != 0) {
        return "nothing to do";
    }
    if ((s & kTestDone) != 0) {
        // These are the error conditions of BatchDeviceLine; change both together, or the table
        // and the status text disagree.
        const bool error = (record.statusWord & kStatusCardPresent) == 0 ||
                           (record.statusWord & kStatusDipSwitches) != 0 || (s & kCardError) != 0;
        return error ? "error" : "success";
    }
    // Step 3 alone stores a result, and a later success sets it back to 0.
    if (record.lastResult != 0) {
        return "retrying (" + std::to_string(record.lastResult) + ")";
    }
    return "";
}

}  // namespace vorix::maintenance
