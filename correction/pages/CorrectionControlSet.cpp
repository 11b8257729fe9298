/*
 * Holds the correction controls of one window by name and moves values between them and the
 * selected device's record. Reading collects every listed control into one CorrectionPositions and
 * stores it; showing turns the record into positions and sets the controls from them. Both
 * directions go through ForEachControl, so they cover the same controls. The updating flag keeps
 * change signals raised while showing from being stored back. Pages add their widgets here and
 * register callbacks for repainting the editors and for reacting to changes.
 */
#include "correction/pages/CorrectionControlSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include "devicelink/DeviceTable.h"

namespace vorix::correction {
namespace {

constexpr const char* kSetName = "CorrectionControlSet";

// Every control that holds a part of the record, by design name, in one list for reading the
// positions and for showing them (positions is const when they are shown).
template <class Positions, class Value, class Ticked, class Item>
void ForEachControl(Positions& p, const Value& value, const Ticked& ticked, const Item& item) {
    // A new control needs its line only here to be both read and shown. The two channel choosers
    // are absent because they select which channel the positions belong to; moving them from here
    // would change the target halfway through.
    ticked("CheckBox_GeoCorEnable", p.geoCorEnable);
    ticked("CheckBox_GeoInvertX", p.geoInvertX);
    value("TrackBar_GeoSizeX", p.geoSizeX);
    ticked("CheckBox_GeoInvertY", p.geoInvertY);
    value("TrackBar_GeoSizeY", p.geoSizeY);
    value("TrackBar_GeoShiftX", p.geoShiftX);
    value("TrackBar_GeoShiftY", p.geoShiftY);
    ticked("CheckBox_SwapXY", p.swapXY);
    item("ComboBox_ColorCorMode", p.colorCorMode);
    value("TrackBar_Glb_Master_Lev", p.glbMasterLev);
    value("TrackBar_Prj_Master_Lev", p.prjMasterLev);
    item("ComboBox_color_mixing_mode", p.colorMixingMode);
    const char* sources[] = {"TrackBar_CS_Ch1", "TrackBar_CS_Ch2", "TrackBar_CS_Ch3",
                             "TrackBar_CS_Ch4", "TrackBar_CS_Ch5", "TrackBar_CS_Ch6"};
    for (int k = 0; k < kCorrectionChannels; ++k) {
        value(sources[k], p.csCh[k]);
    }
    value("TrackBar_ColorCurveNumPoints", p.colorCurveNumPoints);
    value("TrackBar_HSV_NumOfPoints", p.hsvNumOfPoints);
    value("TrackBar_HSV_SatDamp", p.hsvSatDamp);
    value("TrackBar_ColorTRise", p.colorTRise);
    value("TrackBar_ColorFactorFix", p.colorFactorFix);
    value("TrackBar_ColorFactorCor", p.colorFactorCor);
    value("TrackBar_ColorLimit", p.colorLimit);
    value("TrackBar_ColorShiftOn", p.colorShiftOn);
    value("TrackBar_ColorShiftOff", p.colorShiftOff);
    value("TrackBar_ColorShiftFilter", p.colorShiftFilter);
    value("TrackBar_SafetyMinimumSpeed", p.safetyMinimumSpeed);
    value("TrackBar_SafetyIncrementLimit", p.safetyIncrementLimit);
    value("TrackBar_SafetyPointIncrement", p.safetyPointIncrement);
    value("TrackBar_SafetyPointDecrement", p.safetyPointDecrement);
    value("TrackBar_OverloadFactor", p.overloadFactor);
    value("TrackBar_OverloadLimit", p.overloadLimit);
    item("ComboBox_SafetyAction", p.safetyAction);
    item("ComboBox_OverloadAction", p.overloadAction);
}

}  // namespace

CorrectionControlSet& CorrectionControlSet::Of(pagekit::PageHost& host) {
    QWidget* window = host.windowWidget();
    // The name set in the constructor is what this search matches, and the window is the set's
    // parent, so looking at direct children is enough. The first caller creates the set; later
    // ones get the same object, which the window deletes with its other children.
    auto* set = window->findChild<CorrectionControlSet*>(QString::fromLatin1(kSetName),
                                                         Qt::FindDirectChildrenOnly);
    if (set == nullptr) {
        set = new CorrectionControlSet(host, window);
    }
    return *set;
}

CorrectionControlSet::CorrectionControlSet(pagekit::PageHost& host, QObject* parent)
    : QObject(parent), host_(host) {
    setObjectName(QString::fromLatin1(kSetName));
}

QSlider* CorrectionControlSet::AddTrackBar(QWidget* parent, const char* name, int x, int y, int w,
                                           int h, bool storesOnChange) {
    const TrackBarRange& range = TrackBarOf(name);
    auto* slider = new QSlider(range.vertical ? Qt::Vertical : Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    // The range has to come before the value: a new QSlider spans 0 to 99 and would cut an initial
    // value of 150 down to 99.
    slider->setRange(range.minimum, range.maximum);
    // The vertical bar has its minimum at the top, as the design has it.
    slider->setInvertedAppearance(range.vertical);
    slider->setValue(range.initial);
    slider->setGeometry(x, y, w, h);
    // A second slider under the same name would take over this entry, and the first would no
    // longer be read or shown.
    bars_[slider->objectName()] = slider;
    // Connected last, so that setting the range and initial value stores nothing. Pass false when
    // the caller connects its own handler or the position may wait for the next store.
    if (storesOnChange) {
        connect(slider, &QSlider::valueChanged, this, [this] { ReadCorrectionTrackBars(); });
    }
    return slider;
}

QCheckBox* CorrectionControlSet::AddCheckBox(QWidget* parent, const char* name, const char* caption,
                                             int x, int y, int w, bool storesOnChange) {
    auto* check = new QCheckBox(QString::fromUtf8(caption), parent);
    check->setObjectName(QString::fromLatin1(name));
    check->setGeometry(x, y, w, 20);
    boxes_[check->objectName()] = check;
    if (storesOnChange) {
        connect(check, &QCheckBox::toggled, this, [this] { ReadCorrectionTrackBars(); });
    }
    return check;
}

QComboBox* CorrectionControlSet::AddComboBox(QWidget* parent, const char* name,
                                             std::vector<const char*> items, int x, int y, int w,
                                             bool storesOnChange) {
    auto* comboBox = new QComboBox(parent);
    comboBox->setObjectName(QString::fromLatin1(name));
    for (const char* item : items) {
        comboBox->addItem(QString::fromUtf8(item));
    }
    // Filling the list and selecting the first item happen before the connection, so neither
    // triggers a store.
    comboBox->setCurrentIndex(0);
    comboBox->setGeometry(x, y, w, 24);
    combos_[comboBox->objectName()] = comboBox;
    if (storesOnChange) {
        connect(comboBox, &QComboBox::currentIndexChanged, this,
                [this] { ReadCorrectionTrackBars(); });
    }
    return comboBox;
}

QLabel* CorrectionControlSet::AddLabel(QWidget* parent, const char* name, int x, int y, int w) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, 18);
    labels_[label->objectName()] = label;
    return label;
}

// Gives nullptr for a name no page has added; the readers and writers below skip such controls.
QSlider* CorrectionControlSet::bar(const char* name) const {
    const auto it = bars_.find(QString::fromLatin1(name));
    return it == bars_.end() ? nullptr : it->second;
}

QCheckBox* CorrectionControlSet::box(const char* name) const {
    const auto it = boxes_.find(QString::fromLatin1(name));
    return it == boxes_.end() ? nullptr : it->second;
}

QComboBox* CorrectionControlSet::combo(const char* name) const {
    const auto it = combos_.find(QString::fromLatin1(name));
    return it == combos_.end() ? nullptr : it->second;
}

ProjectorCorrection* CorrectionControlSet::record() const {
    // Looked up on each call rather than kept, so it follows the device selection; nullptr means
    // no slot is selected.
    DeviceSlot* slot = host_.selectedSlot();
    return slot == nullptr ? nullptr : &slot->correction;
}

EditedChannels CorrectionControlSet::channels() const {
    EditedChannels edited;
    if (QComboBox* mapping = combo("ComboBox_ColorCurveSelectColor")) {
        // An empty selection gives index -1, which becomes channel 0, so the result can index the
        // record's channel array. Without the combo box the default of EditedChannels stays.
        edited.mapping = std::clamp(mapping->currentIndex(), 0, kCorrectionChannels - 1);
    }
    if (QComboBox* adjust = combo("ComboBox_SelAdjColor")) {
        edited.correction = std::clamp(adjust->currentIndex(), 0, kCorrectionChannels - 1);
    }
    return edited;
}

CorrectionPositions CorrectionControlSet::PositionsOfControls() const {
    CorrectionPositions p;
    // A control that does not exist leaves its field at the default of CorrectionPositions.
    const auto value = [this](const char* name, int& field) {
        if (QSlider* slider = bar(name)) {
            field = slider->value();
        }
    };
    const auto ticked = [this](const char* name, bool& field) {
        if (QCheckBox* check = box(name)) {
            field = check->isChecked();
        }
    };
    const auto item = [this](const char* name, int& field) {
        if (QComboBox* comboBox = combo(name)) {
            // No selection (-1) reads as item 0.
            field = std::max(comboBox->currentIndex(), 0);
        }
    };
    ForEachControl(p, value, ticked, item);
    return p;
}

void CorrectionControlSet::ShowPositions(const CorrectionPositions& p) {
    const auto value = [this](const char* name, int field) {
        if (QSlider* slider = bar(name)) {
            // QSlider limits the value to its range, so a record value outside it appears as the
            // nearest end.
            slider->setValue(field);
        }
    };
    const auto ticked = [this](const char* name, bool field) {
        if (QCheckBox* check = box(name)) {
            check->setChecked(field);
        }
    };
    const auto item = [this](const char* name, int field) {
        if (QComboBox* comboBox = combo(name)) {
            // An index without an item clears the selection: 2 for the two mixing modes shows as
            // -1, which PositionsOfControls would then read as 0.
            comboBox->setCurrentIndex(field >= 0 && field < comboBox->count() ? field : -1);
        }
    };
    ForEachControl(p, value, ticked, item);
}

void CorrectionControlSet::ReadCorrectionTrackBars() {
    ProjectorCorrection* edited = record();
    // One moved control stores the positions of them all, so a store in the middle of
    // ShowPositions would write controls not yet updated over the record. Without a selected slot
    // nothing is stored, the global level included.
    if (updatingControls_ || edited == nullptr) {
        return;
    }
    StorePositions(PositionsOfControls(), *edited, Devices().globalMasterLevel, channels());
    UpdateCorrectionLabels();
    Changed();
}

void CorrectionControlSet::UpdateCorrectionTrackBars() {
    ProjectorCorrection* edited = record();
    if (edited == nullptr) {
        return;
    }
    // Setting the controls emits their change signals at once, on this same call path; the flag
    // makes ReadCorrectionTrackBars ignore them. It is a plain bool, not a counter, so this method
    // must not be entered again while it is up.
    updatingControls_ = true;
    // Has to run before RedrawEditors, because the mapping page's redraw writes the damping slider
    // into the edited channel. After a channel switch the slider would otherwise still carry the
    // old channel's damping. The positions are worked out in full before the first control moves.
    ShowPositions(PositionsOf(*edited, Devices().globalMasterLevel, channels()));
    // The channel-selection change: no node selected, both editors show the channel.
    selectedCurveNode = -1;
    selectedHueNode = -1;
    RedrawEditors();
    UpdateCorrectionLabels();
    updatingControls_ = false;
    Changed();
}

void CorrectionControlSet::UpdateCorrectionLabels() {
    ProjectorCorrection* edited = record();
    if (edited == nullptr) {
        return;
    }
    for (const auto& [name, text] :
         CorrectionLabels(*edited, Devices().globalMasterLevel, channels())) {
        const auto it = labels_.find(QString::fromStdString(name));
        // Texts whose label has not been added by a page are passed over.
        if (it != labels_.end()) {
            it->second->setText(QString::fromStdString(text));
        }
    }
}

void CorrectionControlSet::Changed() {
    // Runs the callbacks at once, in the order they were added. None of them may lead back to this
    // method, or the calls would never end.
    for (const auto& each : changed) {
        each();
    }
}

void CorrectionControlSet::RedrawEditors() {
    // A redraw callback may itself call Changed, as the mapping page's does, so a callback in the
    // changed list must not ask for a redraw of the editors.
    for (const auto& redraw : redrawEditors) {
        redraw();
    }
}

}  // namespace vorix::correction
