/*
 * Builds the colour correction and safety pages and puts the global level's slider on whatever
 * parent the caller passes. Widgets are made through the window's one CorrectionControlSet, which
 * registers them by name, so the pages keep no pointers or state of their own. On the first page a
 * moved slider stores the controls into the record, while choosing a channel runs the other way
 * and shows the record on the controls.
 */
#include "correction/pages/ColorCorrectionPage.h"

#include <QComboBox>

#include "correction/pages/CorrectionControlSet.h"

namespace vorix::correction {
namespace {

const std::vector<const char*> kChannelNames = {"Red",    "Green", "Blue",
                                                "Yellow", "Cyan",  "Intensity"};

}  // namespace

ColorCorrectionPage::ColorCorrectionPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent) {
    CorrectionControlSet& c = CorrectionControlSet::Of(host);
    QComboBox* channel =
        c.AddComboBox(this, "ComboBox_SelAdjColor", kChannelNames, 16, 16, 160, false);
    // Choosing a channel has to load, not store: at this moment the sliders still hold the
    // previous channel's positions, while the set already reports the new channel as the edited
    // one.
    connect(channel, &QComboBox::currentIndexChanged, &c, [&c] { c.UpdateCorrectionTrackBars(); });
    const struct {
        const char* bar;
        const char* label;
    } rows[] = {{"TrackBar_ColorTRise", "Label_ColorTRise"},
                {"TrackBar_ColorFactorFix", "Label_ColorFactorFix"},
                {"TrackBar_ColorFactorCor", "Label_ColorFactorCor"},
                {"TrackBar_ColorLimit", "Label_ColorLimit"},
                {"TrackBar_ColorShiftOn", "Label_ColorShiftOn"},
                {"TrackBar_ColorShiftOff", "Label_ColorShiftOff"},
                {"TrackBar_ColorShiftFilter", "Label_ColorShiftFilter"}};
    int y = 56;
    for (const auto& row : rows) {
        c.AddLabel(this, row.label, 16, y, 250);
        // The set makes labels 18 high, so the slider sits directly below; the third row has its
        // label at 156 and its slider at 174.
        c.AddTrackBar(this, row.bar, 16, y + 18, 300, 24, true);
        y += 50;
    }
}

SafetyPage::SafetyPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    CorrectionControlSet& c = CorrectionControlSet::Of(host);
    // The item index is the position read into safetyAction, so the order of the texts matters:
    // blackout in the inner zone reads as 2.
    c.AddComboBox(
        this, "ComboBox_SafetyAction",
        {"disabled", "inner zone count unsafe frames", "inner zone count & blackout unsafe frames",
         "outer zone count unsafe frames", "outer zone count & blackout unsafe frames"},
        16, 16, 320, false);
    c.AddComboBox(this, "ComboBox_OverloadAction",
                  {"disabled", "count overload frames", "count & limit overload frames"}, 350, 16,
                  300, false);
    // No change events: their positions are taken with every other control's.
    const struct {
        const char* bar;
        const char* label;
    } rows[] = {{"TrackBar_SafetyMinimumSpeed", "Label_SafetyMinimumSpeed"},
                {"TrackBar_SafetyIncrementLimit", "Label_SafetyIncrementLimit"},
                {"TrackBar_SafetyPointIncrement", "Label_SafetyPointIncrement"},
                {"TrackBar_SafetyPointDecrement", "Label_SafetyPointDecrement"},
                {"TrackBar_OverloadFactor", "Label_OverloadFactor"},
                {"TrackBar_OverloadLimit", "Label_OverloadLimit"}};
    int y = 56;
    for (const auto& row : rows) {
        c.AddLabel(this, row.label, 16, y, 250);
        c.AddTrackBar(this, row.bar, 16, y + 18, 300, 24, false);
        y += 50;
    }
}

void AddGlobalMasterLevel(pagekit::PageHost& host, QWidget* parent, int x, int y) {
    CorrectionControlSet& c = CorrectionControlSet::Of(host);
    c.AddLabel(parent, "Label_Glb_Master_Lev", x, y, 170);
    // The tall, narrow shape only fits an upright bar; the orientation itself comes from the range
    // TrackBarOf returns for this name.
    c.AddTrackBar(parent, "TrackBar_Glb_Master_Lev", x + 60, y + 20, 24, 150, true);
}

}  // namespace vorix::correction
