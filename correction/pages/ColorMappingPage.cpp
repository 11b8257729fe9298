/*
 * Builds the mapping page and ties its controls to the selected device's record. Plain sliders
 * store through the shared control set, while the node counts have handlers here that change the
 * node lists, drop the selection and rebuild the tables. Data flows back when the set shows a
 * record: it moves the controls with its updating flag raised, then calls the redraw callback
 * registered here. Handlers that store or reload therefore check that flag, directly or through
 * the set, except RedrawHsv, which relies on the damping slider being right already.
 */
#include "correction/pages/ColorMappingPage.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>

#include "correction/CorrectionTables.h"
#include "correction/NodeEditors.h"
#include "correction/pages/CorrectionControlSet.h"
#include "correction/pages/CorrectionPreview.h"
#include "correction/pages/NodeEditorWidgets.h"

namespace vorix::correction {
namespace {

constexpr int kStandardMapping = 0;

// Captions stay out of the set's label map, so UpdateCorrectionLabels cannot replace their text.
QLabel* Caption(QWidget* parent, const char* text, int x, int y, int w) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, w, 18);
    return label;
}

}  // namespace

ColorMappingPage::ColorMappingPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent), controls_(CorrectionControlSet::Of(host)) {
    CorrectionControlSet& c = controls_;
    QComboBox* mode =
        c.AddComboBox(this, "ComboBox_ColorCorMode",
                      {"disabled", "Standard Mapping", "HSV Transformation"}, 8, 8, 170, false);
    Caption(this, "Hardware output channel:", 190, 10, 160);
    QComboBox* channel =
        c.AddComboBox(this, "ComboBox_ColorCurveSelectColor",
                      {"Red", "Green", "Blue", "Yellow", "Cyan", "Intensity"}, 350, 8, 110, false);
    c.AddLabel(this, "Label_Prj_Master_Lev", 475, 4, 200);
    c.AddTrackBar(this, "TrackBar_Prj_Master_Lev", 470, 22, 210, 22, true);

    subPages_ = AddSubPages("PageControl_ColorCor",
                            {{"Standard Mapping", "TabSheet_StandardMapping"},
                             {"HSV Transformation", "TabSheet_HSV"},
                             {"Characteristic Curve", "TabSheet_CharacteristicCurve"}});
    auto* preview = new CorrectionPreview(c, this);
    preview->setGeometry(8, 50, 672, 36);
    // The callback keeps a bare pointer, so the preview has to live for as long as the set may
    // call it.
    c.changed.push_back([preview] { preview->update(); });
    subPages_->setGeometry(4, 90, 684, 347);
    subPages_->setCurrentIndex(kStandardMapping);
    BuildStandardMapping(subPages_->widget(0));
    BuildHsv(subPages_->widget(1));
    BuildCurve(subPages_->widget(2));

    // Modes 1 and 2 open tabs 0 and 1; mode 0 and an empty selection (-1) leave the open tab
    // alone, and the curve tab has no mode. The tab also follows when a record is being shown,
    // because only the store that comes after it is held back by the updating flag.
    connect(mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == 1 || index == 2) {
            subPages_->setCurrentIndex(index - 1);
        }
        controls_.ReadCorrectionTrackBars();
    });
    connect(channel, &QComboBox::currentIndexChanged, this, [this] {
        // UpdateCorrectionTrackBars clears the updating flag when it ends, so a nested run would
        // let the rest of the outer one store half-shown controls.
        if (controls_.updatingControls()) {
            return;
        }
        controls_.UpdateCorrectionTrackBars();  // clears both selections, redraws the editors
    });
    // Registered only after the sub-pages are built, since both redraws use the editors without a
    // null check.
    c.redrawEditors.push_back([this] {
        RedrawHsv();
        RedrawCurve();
    });
}

void ColorMappingPage::BuildStandardMapping(QWidget* page) {
    CorrectionControlSet& c = controls_;
    Caption(page, "Source channels:", 10, 8, 200);
    const char* bars[] = {"TrackBar_CS_Ch1", "TrackBar_CS_Ch2", "TrackBar_CS_Ch3",
                          "TrackBar_CS_Ch4", "TrackBar_CS_Ch5", "TrackBar_CS_Ch6"};
    const char* labels[] = {"Label_CS_Ch1", "Label_CS_Ch2", "Label_CS_Ch3",
                            "Label_CS_Ch4", "Label_CS_Ch5", "Label_CS_Ch6"};
    // The names must match those in ForEachControl exactly: a slider under another name is skipped
    // there without notice and its weight is neither read nor shown.
    for (int k = 0; k < 6; ++k) {
        const int y = 28 + k * 46;
        c.AddLabel(page, labels[k], 10, y, 120);
        c.AddTrackBar(page, bars[k], 10, y + 18, 320, 22, true);
    }
    Caption(page, "Mixing mode:", 380, 32, 120);
    c.AddComboBox(page, "ComboBox_color_mixing_mode", {"maximum", "average"}, 380, 52, 150, true);
}

void ColorMappingPage::BuildHsv(QWidget* page) {
    CorrectionControlSet& c = controls_;
    // The damping and test colour sliders come first because the hue editor's constructor takes
    // them. Their handlers call RedrawHsv, which uses labels and the editor made further down, so
    // nothing may move these sliders until this method has finished.
    damping_ = c.AddTrackBar(page, "TrackBar_HSV_SatDamp", 556, 94, 118, 22, false);
    const char* bars[] = {"TrackBar_HSV_R", "TrackBar_HSV_G", "TrackBar_HSV_B"};
    const char* labels[] = {"Label_HSV_R", "Label_HSV_G", "Label_HSV_B"};
    Caption(page, "Test Color:", 556, 128, 100);
    for (int k = 0; k < 3; ++k) {
        testColourLabel_[k] = c.AddLabel(page, labels[k], 556, 148 + k * 44, 100);
        testColour_[k] = c.AddTrackBar(page, bars[k], 556, 166 + k * 44, 118, 22, false);
        connect(testColour_[k], &QSlider::valueChanged, this, [this] { RedrawHsv(); });
    }
    hueEditor_ = new HueEditor(c, damping_, testColour_[0], testColour_[1], testColour_[2], page);
    hueEditor_->setGeometry(4, 4, 545, 312);
    hsvCountLabel_ = c.AddLabel(page, "Label_HSV_NumOfPoints", 556, 8, 122);
    hsvCount_ = c.AddTrackBar(page, "TrackBar_HSV_NumOfPoints", 556, 26, 118, 22, false);
    dampingLabel_ = c.AddLabel(page, "Label_HSV_SatDamp", 556, 58, 122);
    // The 18-high label becomes two lines of text, ending at 92, just above the damping slider at
    // 94.
    dampingLabel_->setWordWrap(true);
    dampingLabel_->setFixedHeight(34);
    connect(damping_, &QSlider::valueChanged, this, [this] { RedrawHsv(); });
    connect(hsvCount_, &QSlider::valueChanged, this, [this](int count) {
        // Set before the check below, so the number also follows when the slider is moved to show
        // another record.
        hsvCountLabel_->setText(QString("number of nodes: %1").arg(count));
        ProjectorCorrection* record = controls_.record();
        if (controls_.updatingControls() || record == nullptr) {
            return;
        }
        SetHueNodeCount(record->channel[controls_.channels().mapping], count);
        // The selected index may no longer exist once the number of nodes has changed.
        controls_.selectedHueNode = -1;
        // Built at once, so that what the editor shows is what the device gets.
        BuildCorrectionTables(*record);
        RedrawHsv();
    });
    // The slider got its initial value before the handler was connected, so the first text has to
    // be written here.
    hsvCountLabel_->setText(QString("number of nodes: %1").arg(hsvCount_->value()));
}

void ColorMappingPage::BuildCurve(QWidget* page) {
    CorrectionControlSet& c = controls_;
    curveEditor_ = new CurveEditor(c, page);
    curveEditor_->setGeometry(54, 4, 420, 292);
    Caption(page, "Output", 6, 140, 46);
    Caption(page, "Input", 244, 298, 60);
    QLabel* countLabel = c.AddLabel(page, "Label_ColorCurveNumPoints", 490, 8, 150);
    QSlider* count = c.AddTrackBar(page, "TrackBar_ColorCurveNumPoints", 490, 28, 180, 22, false);
    connect(count, &QSlider::valueChanged, this, [this, countLabel](int nodes) {
        countLabel->setText(QString("number of nodes: %1").arg(nodes));
        ProjectorCorrection* record = controls_.record();
        if (controls_.updatingControls() || record == nullptr) {
            return;
        }
        SetCurveNodeCount(record->channel[controls_.channels().mapping], nodes);
        controls_.selectedCurveNode = -1;
        RedrawCurve();
        BuildCorrectionTables(*record);
        // Needed here because RedrawCurve only repaints; in the hue handler RedrawHsv makes this
        // call.
        controls_.Changed();
    });
}

void ColorMappingPage::RedrawHsv() {
    // Writes without looking at the updating flag, so the slider must already show the edited
    // channel's damping when this runs, or another channel's value lands in the record. A position
    // of 35 is stored as 0.35. With no record only the texts and the editor are refreshed.
    if (ProjectorCorrection* record = controls_.record()) {
        record->channel[controls_.channels().mapping].HSV_saturation_damping =
            damping_->value() / 100.0;
    }
    dampingLabel_->setText(
        QString::asprintf("saturation damping: %3.2f", damping_->value() / 100.0));
    const char* names[] = {"R: %3.2f", "G: %3.2f", "B: %3.2f"};
    for (int k = 0; k < 3; ++k) {
        // A position of 51 reads as 0.20.
        testColourLabel_[k]->setText(QString::asprintf(names[k], testColour_[k]->value() / 255.0));
    }
    hsvCountLabel_->setText(QString("number of nodes: %1").arg(hsvCount_->value()));
    hueEditor_->update();
    controls_.Changed();  // the damping may have changed
}

void ColorMappingPage::RedrawCurve() {
    curveEditor_->update();
}

}  // namespace vorix::correction
