// Any settings text must give a working projector record: read into the record, tables built,
// and one block of samples corrected with every stage, without undefined behaviour and in
// bounded time; and what vorixctl correction shows of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "correction/OutputTransform.h"
#include "correction/ProjectorConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix;
    static ProjectorCorrection* const record = new ProjectorCorrection;
    record->Reset();
    Relaxed<double> global{1.0};
    const std::string text(reinterpret_cast<const char*>(data), size);
    correction::LoadProjectorConfigText(
        text, {correction::ListedProjector{record, "00000001:00000002:00000003", "Stage", "", 0}},
        global);
    // Stages the file may leave off are switched on, so that every one meets its values.
    record->geo_correction_enabled = 1;
    if (record->color_correction_mode.load() == 0) {
        record->color_correction_mode = 1 + static_cast<int>(size % 2);
    }
    PackedSample block[200];
    for (int i = 0; i < 200; ++i) {
        const uint8_t b = size == 0 ? 0 : data[static_cast<size_t>(i) % size];
        block[i] = PackSample(static_cast<uint16_t>(b * 16), static_cast<uint16_t>(4095 - b * 16),
                              b, static_cast<uint8_t>(b * 3), static_cast<uint8_t>(255 - b));
    }
    correction::CorrectSamples(block, 200, *record, correction::OutputLevels{global.load()});
    for (const PackedSample& s : block) {
        if (SampleX(s) > 4095 || SampleY(s) > 4095) {
            std::abort();
        }
    }
    // What vorixctl correction shows of the same text: every key written from the record read.
    static ProjectorCorrection* const shown = new ProjectorCorrection;
    shown->Reset();
    const correction::ResolvedProjector resolved = correction::ResolveProjectorConfigText(
        text, correction::ListedProjector{shown, "00000001:00000002:00000003", "Stage", "", 0});
    if (resolved.keys.empty() || (resolved.section == 0) != resolved.sectionName.empty()) {
        std::abort();
    }
    return 0;
}
