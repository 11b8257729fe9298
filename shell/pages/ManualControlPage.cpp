/*
 * Turns slider and button changes into output for the selected device. A point slider sends a
 * one-point frame; a DMX slider sends the values held in dmx_, which also maps the visible sliders
 * to channels from the base on. A timer copies the device's DMX input into the memo, and
 * DeviceSelected adapts the controls to the device. Mode changes go through SwitchMode, which
 * reselects the device afterwards. The handlers look up the device when they run, so sliders can
 * be moved without one.
 */
#include "shell/pages/ManualControlPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "devicelink/ControlCommand.h"
#include "devicelink/DmxOutput.h"
#include "devicelink/FrameOutput.h"
#include "shell/DeviceTexts.h"

namespace vorix::shell {
namespace {

// Time between sending a mode change and selecting the device again; see SwitchMode.
constexpr int kReselectDelayMs = 200;
constexpr int kDmxInputIntervalMs = 50;

// One row of the point block: two object names, the caption, the top of the range, which starts at
// 0, and the start position.
struct PointSliderDesign {
    const char* slider;
    const char* valueLabel;
    const char* caption;
    int maximum;
    int start;
};
// The row order is shared by index with ManualLabels, the field table in Sliders() and
// ApplyDeviceView, which hides rows 5 to 7. Reordering here alone would send a slider's value to
// the wrong channel.
constexpr PointSliderDesign kPointSliders[8] = {
    {"TrackBar_X", "Label_X", "Scanner X", 4095, 2048},
    {"TrackBar_Y", "Label_Y", "Scanner Y", 4095, 2048},
    {"TrackBar_R", "Label_R", "Red", 255, 0},
    {"TrackBar_G", "Label_G", "Green", 255, 0},
    {"TrackBar_B", "Label_B", "Blue", 255, 0},
    {"TrackBar_I", "Label_I", "Intensity", 255, 0},
    {"TrackBar_U1", "Label_U1", "User Color 1", 255, 0},
    {"TrackBar_U2", "Label_U2", "User Color 2", 255, 0},
};

// name may be null for a label that needs no object name or gets one later, as the numbered DMX
// labels do. The parent owns the label.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

ManualControlPage::ManualControlPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent) {
    // The build steps come first because the connects below use dmxActive_, and a later selection
    // touches controls from all four blocks.
    BuildPointSliders();
    BuildDmxBlock();
    BuildModeControls();
    BuildModePanel();
    dmxTimer_ = AddTimer("Timer_DMX", kDmxInputIntervalMs, true);
    connect(dmxTimer_, &QTimer::timeout, this, &ManualControlPage::ShowDmxInput);
    // The box was checked in BuildDmxBlock, before this connect, so that first change does not
    // reach the handler.
    connect(dmxActive_, &QCheckBox::toggled, this, [this](bool active) {
        if (active) {
            dmxTimer_->start();
        } else {
            dmxTimer_->stop();
        }
    });
}

// Fills the channel and value labels, which were created empty, and brings the sliders in line
// with dmx_.
void ManualControlPage::Start() {
    ShowDmxChannels();
}

void ManualControlPage::DeviceSelected(const DeviceSlot&,
                                       const pagekit::DeviceSelectionView& view) {
    ApplyDeviceView(view);
    // A stand-alone device is covered by the mode panel, so the selector behind it keeps its item;
    // otherwise it goes back to the first one.
    if (!view.standAlone) {
        ResetModeSelector();
    }
    // Needed although no slider moved: the label texts depend on the HardwareId, which may differ
    // on the new device.
    UpdateManualLabels();
}

void ManualControlPage::BuildPointSliders() {
    for (int i = 0; i < 8; ++i) {
        const PointSliderDesign& design = kPointSliders[i];
        // Rows are 28 pixels apart: the first starts at 8, the eighth at 204 and ends at 228, just
        // above the mode controls at 236.
        const int top = 8 + i * 28;
        pointCaptions_[i] = MakeLabel(this, nullptr, design.caption, QRect(8, top + 4, 80, 18));
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(design.slider);
        slider->setRange(0, design.maximum);
        // Set before the connect below. Otherwise the start value would call SendManualPoint while
        // later sliders and labels are still null.
        slider->setValue(design.start);
        slider->setGeometry(92, top, 240, 24);
        connect(slider, &QSlider::valueChanged, this, [this] { SendManualPoint(); });
        pointSliders_[i] = slider;
        pointValueLabels_[i] =
            MakeLabel(this, design.valueLabel, QString(), QRect(340, top + 4, 120, 18));
    }
    // HardwareId 1 is passed because no device is known yet and this id gives texts for the
    // further three as well; most other ids would leave those labels blank.
    const auto labels = ManualLabels(Sliders(), 1);
    for (int i = 0; i < 8; ++i) {
        pointValueLabels_[i]->setText(QString::fromStdString(labels[i]));
    }
}

void ManualControlPage::BuildDmxBlock() {
    dmxBaseLabel_ = MakeLabel(this, "Label_ManDmxBase", QString(), QRect(470, 8, 210, 18));
    dmxBase_ = new QSlider(Qt::Horizontal, this);
    dmxBase_->setObjectName("TrackBar_ManDmxBase");
    dmxBase_->setRange(0, kMaxDmxBase);
    dmxBase_->setValue(dmx_.base());
    dmxBase_->setGeometry(470, 28, 210, 24);
    // Moving the base changes which channels the sliders show, not the channel values.
    // ShowDmxChannels moves the sliders with updatingDmx_ set, so nothing is sent to the device.
    connect(dmxBase_, &QSlider::valueChanged, this, [this](int base) {
        dmx_.SetBase(base);
        ShowDmxChannels();
    });
    for (int i = 0; i < kDmxSliders; ++i) {
        const int left = 470 + i * 21;
        auto* slider = new QSlider(Qt::Vertical, this);
        // Object names count from 1 while the arrays count from 0: TrackBar_DMX1 is
        // dmxSliders_[0].
        slider->setObjectName(QStringLiteral("TrackBar_DMX%1").arg(i + 1));
        slider->setRange(0, 255);
        // Position 0 at the top, where the value is 255.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        // With the inverted appearance 255 is the bottom end. It is set before the connect, so
        // building the page sends no DMX output.
        slider->setValue(255);
        slider->setGeometry(left, 56, 20, 120);
        connect(slider, &QSlider::valueChanged, this, [this] { SetDmxChannels(); });
        dmxSliders_[i] = slider;
        dmxChannelLabels_[i] = MakeLabel(this, nullptr, QString(), QRect(left, 178, 21, 16));
        dmxChannelLabels_[i]->setObjectName(QStringLiteral("Label_DMX_Channel%1").arg(i + 1));
        dmxValueLabels_[i] = MakeLabel(this, nullptr, QString(), QRect(left, 194, 21, 16));
        dmxValueLabels_[i]->setObjectName(QStringLiteral("Label_DMX_Value%1").arg(i + 1));
        for (QLabel* label : {dmxChannelLabels_[i], dmxValueLabels_[i]}) {
            QFont font = label->font();
            font.setPointSize(7);
            label->setFont(font);
        }
    }
    dmxActive_ = new QCheckBox(QStringLiteral("DMX active"), this);
    dmxActive_->setObjectName("CheckBox2");
    dmxActive_->setChecked(true);
    dmxActive_->setGeometry(470, 214, 120, 20);

    dmxInputMemo_ = new QPlainTextEdit(this);
    dmxInputMemo_->setObjectName("Memo_DMX_in");
    dmxInputMemo_->setReadOnly(true);
    // Without wrapping and with a fixed-width font, characters in the same column stay below each
    // other however narrow the page is.
    dmxInputMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dmxInputMemo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    dmxInputMemo_->setGeometry(8, 268, 672, 200);
}

void ManualControlPage::BuildModeControls() {
    setMode_ = new QPushButton(QStringLiteral("Set Mode:"), this);
    setMode_->setObjectName("Button_SetMode");
    setMode_->setGeometry(8, 236, 80, 26);
    connect(setMode_, &QPushButton::clicked, this, &ManualControlPage::SetModeClick);
    modeSelector_ = new QComboBox(this);
    modeSelector_->setObjectName("ComboBox_SwitchToMode");
    // Items are added in table order, because SetModeClick uses the selector's index directly as
    // an index into kModeItems.
    for (const ModeItem& item : kModeItems) {
        modeSelector_->addItem(QString::fromLatin1(item.caption));
    }
    modeSelector_->setGeometry(92, 236, 200, 26);
    shutter_ = new QCheckBox(QStringLiteral("Shutter"), this);
    shutter_->setObjectName("CheckBox_Shutter");
    shutter_->setGeometry(300, 238, 80, 22);
    // clicked, unlike toggled, is not emitted by setChecked, so code can set the box without
    // sending a shutter command.
    connect(shutter_, &QCheckBox::clicked, this, &ManualControlPage::ShutterClick);
    identify_ = new QPushButton(QStringLiteral("Identify"), this);
    identify_->setObjectName("Button_Identify");
    identify_->setGeometry(384, 236, 80, 26);
    connect(identify_, &QPushButton::clicked, this, &ManualControlPage::IdentifyClick);
    // Never offered to the user; the handlers stay reachable from code.
    shutter_->hide();
    identify_->hide();
}

void ManualControlPage::BuildModePanel() {
    modePanel_ = new QFrame(this);
    modePanel_->setObjectName("Panel_DMX_Mode");
    modePanel_->setFrameShape(QFrame::StyledPanel);
    // A plain child widget lets its parent show through; the filled background is what covers the
    // controls under the panel.
    modePanel_->setAutoFillBackground(true);
    switchToNetwork_ = new QPushButton(modePanel_);
    switchToNetwork_->setObjectName("Button_SwitchToNetwork");
    connect(switchToNetwork_, &QPushButton::clicked, this,
            [this] { SwitchMode(NetworkControlRecord()); });
    // Stays hidden until ApplyDeviceView meets a stand-alone device, which also gives the button
    // its caption.
    modePanel_->hide();
}

void ManualControlPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // The panel is in no layout, so it has to follow the page size here to keep covering it.
    modePanel_->setGeometry(rect());
    // Margins are 40 at the sides, 120 above and 220 below: a page of 692 × 451 gives a button of
    // 612 × 111.
    switchToNetwork_->setGeometry(rect().adjusted(40, 120, -40, -220));
    // The input memo takes the rest of the page below the sliders.
    const QRect memo = dmxInputMemo_->geometry();
    // The left margin is repeated on the right. At 692 × 451 with the memo at 8, 268 this gives
    // 692 − 16 = 676 by 451 − 268 − 6 = 177; on a low page the height stops at 60.
    dmxInputMemo_->setGeometry(memo.left(), memo.top(), width() - 2 * memo.left(),
                               std::max(60, height() - memo.top() - 6));
}

int ManualControlPage::SelectedSlotIndex() const {
    return SlotOfDevice(host().SelectedDevice());
}

int32_t ManualControlPage::SelectedHardwareId() const {
    const int slot = SelectedSlotIndex();
    // 0 stands for no device. ManualLabels then leaves the further three texts empty, and the slot
    // table is not indexed with kNoDevice.
    return slot == kNoDevice ? 0 : Devices().slots[slot].device.info.hardwareId;
}

ManualSliders ManualControlPage::Sliders() const {
    ManualSliders sliders;
    // Pairs the struct's fields with the sliders by index, in the row order of kPointSliders.
    int* fields[8] = {&sliders.x,           &sliders.y,          &sliders.red,
                      &sliders.green,       &sliders.blue,       &sliders.intensity,
                      &sliders.userColour1, &sliders.userColour2};
    for (int i = 0; i < 8; ++i) {
        *fields[i] = pointSliders_[i]->value();
    }
    return sliders;
}

void ManualControlPage::UpdateManualLabels() {
    const auto labels = ManualLabels(Sliders(), SelectedHardwareId());
    for (int i = 0; i < 8; ++i) {
        // An empty text means the device has no own wording for this row, so the label keeps what
        // it showed before.
        if (!labels[i].empty()) {
            pointValueLabels_[i]->setText(QString::fromStdString(labels[i]));
        }
    }
}

void ManualControlPage::SendManualPoint() {
    // Done before the device check, so the labels follow the sliders even with nothing selected.
    UpdateManualLabels();
    const DeviceHandle device = host().SelectedDevice();
    if (SlotOfDevice(device) == kNoDevice) {
        return;
    }
    const LaserPoint point = ManualPoint(Sliders(), SelectedHardwareId());
    // Sends the whole point again for one moved slider: the frame has a single point, built from
    // the current position of all eight sliders.
    WriteFrame(device, &point, 1, kManualPointRate, 0);
}

void ManualControlPage::ShowDmxChannels() {
    // setValue emits valueChanged at once, which calls SetDmxChannels. Without this flag the first
    // moved slider would make it store the others' old positions under the new base and send them.
    updatingDmx_ = true;
    dmxBaseLabel_->setText(QStringLiteral("Base Channel: %1").arg(dmx_.base()));
    for (int i = 0; i < kDmxSliders; ++i) {
        dmxSliders_[i]->setValue(dmx_.SliderPosition(i));
        dmxChannelLabels_[i]->setText(QStringLiteral("C%1").arg(dmx_.Channel(i)));
    }
    for (int i = 0; i < kDmxSliders; ++i) {
        dmxValueLabels_[i]->setText(QString::number(dmx_.Value(i)));
    }
    updatingDmx_ = false;
}

void ManualControlPage::SetDmxChannels() {
    const DeviceHandle device = host().SelectedDevice();
    // The flag means the sliders are following dmx_, not the user. Without a device the move is
    // dropped before dmx_ takes it, so the value label stays too.
    if (updatingDmx_ || SlotOfDevice(device) == kNoDevice) {
        return;
    }
    std::array<int, kDmxSliders> positions{};
    for (int i = 0; i < kDmxSliders; ++i) {
        positions[i] = dmxSliders_[i]->value();
    }
    // dmx_ has to take the positions before the labels and the output below read its values.
    dmx_.TakeSliderPositions(positions);
    for (int i = 0; i < kDmxSliders; ++i) {
        dmxValueLabels_[i]->setText(QString::number(dmx_.Value(i)));
    }
    // Sends the complete value array, including channels outside the visible sliders, so those
    // keep what was set under another base.
    SetDmxOutput(device, dmx_.values().data(), dmx_.values().size());
}

void ManualControlPage::ShowDmxInput() {
    const DeviceHandle device = host().SelectedDevice();
    // A page the window does not show (another page is current) does no work on the timer;
    // an unshown window still counts, so that the page fills before it first appears.
    if (!dmxActive_->isChecked() || !dmxInputMemo_->isVisibleTo(window()) ||
        SlotOfDevice(device) == kNoDevice) {
        return;
    }
    uint8_t input[kDmxInputCapacity];
    const size_t length = ReadDmxInput(device, input, sizeof input);
    // Unchanged input ends here. Setting the same text 20 times a second would reset the memo's
    // scroll position and selection. The device is compared too, so a new selection with equal
    // data still refreshes; length is checked before the bytes are compared.
    if (device == shownDmxDevice_ && length == shownDmxInputLength_ &&
        std::equal(input, input + length, shownDmxInput_.begin())) {
        return;
    }
    shownDmxDevice_ = device;
    shownDmxInputLength_ = length;
    std::copy(input, input + length, shownDmxInput_.begin());
    dmxInputMemo_->setPlainText(QString::fromLatin1(DmxInputText(input, length)));
}

bool ManualControlPage::dmxInputActive() const {
    return dmxActive_->isChecked();
}

void ManualControlPage::ApplyDeviceView(const pagekit::DeviceSelectionView& view) {
    if (view.standAlone) {
        switchToNetwork_->setText(QString::fromStdString(view.modePanelCaption));
        modePanel_->setGeometry(rect());
        // Brings the panel above its sibling controls; showing it alone would not change the
        // stacking order.
        modePanel_->raise();
        modePanel_->show();
    } else {
        modePanel_->hide();
    }
    // Rows 5 to 7 are the further three channels; slider, value and caption are switched together.
    for (int i = 5; i < 8; ++i) {
        pointSliders_[i]->setVisible(view.showExtraColourControls);
        pointValueLabels_[i]->setVisible(view.showExtraColourControls);
        pointCaptions_[i]->setVisible(view.showExtraColourControls);
    }
    setMode_->setVisible(!view.modeFunctionsLocked);
    modeSelector_->setVisible(!view.modeFunctionsLocked);
}

void ManualControlPage::ResetModeSelector() {
    // Index 0 is "DIP-Switch" in kModeItems. Setting it sends nothing, because commands start from
    // the button.
    modeSelector_->setCurrentIndex(0);
}

void ManualControlPage::SwitchMode(const ControlRecord& record) {
    const int slot = SelectedSlotIndex();
    if (slot == kNoDevice) {
        return;
    }
    SendControl(slot, record);
    // Returns to the event loop at once and reselects 200 ms later, after the device has had time
    // to act. With the page as context object, Qt drops the call if the page is destroyed first.
    QTimer::singleShot(kReselectDelayMs, this, [this] { host().Reselect(); });
}

void ManualControlPage::SetModeClick() {
    const int item = modeSelector_->currentIndex();
    // An empty selection gives -1. Otherwise the index picks the mode number: item 1, "DMX", sends
    // 2, and item 0 sends -1.
    if (item < 0 || item >= static_cast<int>(kModeItems.size())) {
        return;
    }
    SwitchMode(SwitchModeRecord(kModeItems[static_cast<size_t>(item)].value));
}

void ManualControlPage::ShutterClick() {
    const int slot = SelectedSlotIndex();
    if (slot != kNoDevice) {
        // The box has already changed when clicked arrives, so isChecked gives the new state:
        // checked opens the shutter.
        SendControl(slot, ShutterRecord(shutter_->isChecked()));
    }
}

void ManualControlPage::IdentifyClick() {
    const int slot = SelectedSlotIndex();
    if (slot != kNoDevice) {
        // Sent without SwitchMode, as for the shutter, so the device is not reselected afterwards.
        SendControl(slot, IdentifyRecord());
    }
}

}  // namespace vorix::shell
