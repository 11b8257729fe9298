/*
 * Lays out two grids of sliders running from 0 to 255 and turns their movements into traffic for
 * the selected device. A moved DMX slider sends one complete frame at once, while a moved setup
 * slider first goes into the session's current block, from which the preview is drawn and the
 * device written. Entering reads the device's block before it switches setup mode on, and the
 * outcome of that read decides whether the setup sliders and "Save" can be used. enteredOn_
 * carries the list position from entering to leaving, so that Stop can still leave setup mode if
 * Leaving has not run.
 */
#include "maintenance/pages/SetupModePage.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include "devicelink/DeviceTable.h"
#include "devicelink/DmxOutput.h"
#include "maintenance/SetupPreview.h"
#include "maintenance/pages/FirmwarePage.h"

namespace vorix::maintenance {
namespace {

struct BarRow {
    const char* name;  // design name after the prefix
    const char* caption;
};

// Row i belongs to value i of the session's block: one index picks the caption, the bar, the label
// and the byte. Swapping two rows would therefore show values under the wrong names without moving
// them in the block.
constexpr std::array<BarRow, kSetupValueCount> kSetupRows = {{
    {"Rotation", "Rotation"},
    {"RotationFine", "Rotation Fine"},
    {"ShiftX", "Shift X"},
    {"ShiftY", "Shift Y"},
    {"SizeX", "Size X"},
    {"SizeY", "Size Y"},
    {"PincX", "Pincushion X"},
    {"PincY", "Pincushion Y"},
    {"TrapezX", "Trapezoid X"},
    {"TrapezY", "Trapezoid Y"},
    {"BalanceR", "Balance R"},
    {"BalanceG", "Balance G"},
    {"BalanceB", "Balance B"},
    {"SafetyZone", "Safety Zone"},
    {"SafetyLimit", "Safety Intensity"},
    {"Invert", "Size Invert"},
}};

// Row i drives DMX channel i + 1, so Brightness (row 0) lands in frame byte 1 and Balance B (row
// 22) in byte 23. Button40Click addresses rows 0, 1, 3 and 5 by number and has to follow if they
// move.
constexpr std::array<BarRow, kManualDmxChannels> kDmxRows = {{
    {"Brightness", "Brightness"},
    {"Animation", "Animation"},
    {"FrameRate", "Frame Rate"},
    {"ShiftX", "Shift X"},
    {"ShiftXfine", "Shift X fine"},
    {"ShiftY", "Shift Y"},
    {"ShiftYfine", "Shift Y fine"},
    {"Rotation", "Rotation"},
    {"RotationFine", "Rotation Fine"},
    {"SizeX", "Size X"},
    {"SizeY", "Size Y"},
    {"Invert", "Size Invert"},
    {"Color", "Color"},
    {"ColorR", "Color R"},
    {"ColorG", "Color G"},
    {"ColorB", "Color B"},
    {"Strobe", "Strobe"},
    {"PPS", "Scan Speed"},
    {"SafetyZone", "Safety Zone"},
    {"SafetyLimit", "Safety Intensity"},
    {"BalanceR", "Balance R"},
    {"BalanceG", "Balance G"},
    {"BalanceB", "Balance B"},
}};

// The DMX start code in byte 0, followed by 512 channels.
constexpr int kDmxFrameSize = 513;
constexpr int kRowHeight = 22;
constexpr const char* kNotReadText =
    "The setup values of this device could not be read: nothing is written to it. "
    "Enter the page again to retry.";

// Pads with zeros to three digits: 7 becomes "007" and 255 stays "255", so the text keeps its
// length over the whole slider range.
QString ValueText(int value) {
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

// The range of 0 to 255 is what lets the change handlers cast a value to uint8_t without loss.
// Callers connect valueChanged only afterwards, so building a bar runs no handler.
QSlider* AddBar(QWidget* parent, const QString& name, int x, int y, int width) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(0, 255);
    bar->setValue(0);
    bar->setGeometry(x, y, width, kRowHeight - 2);
    return bar;
}

QLabel* AddText(QWidget* parent, const QString& name, const QString& text, QRect where) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(where);
    return label;
}

// A list position is not a slot: it is mapped to a device handle first and then to the slot.
// Callers must check the result for kNoDevice before using it.
int SlotAtPosition(int position) {
    return SlotOfDevice(DeviceOfListIndex(position));
}

}  // namespace

SetupModePage::SetupModePage(pagekit::PageHost& host, SetupModeHooks hooks, QWidget* parent)
    : Page(host, parent), hooks_(std::move(hooks)) {
    QTabWidget* tabs = AddSubPages("PageControl_SM", {{"Manual DMX Control", "TabSheet_DmxModePro"},
                                                      {"Setup Values", "TabSheet_DmxModeSetup"}});
    tabs->setCurrentIndex(0);
    // The indexes 0 and 1 follow the order of the sub-pages in the list above.
    BuildManualDmx(tabs->widget(0));
    BuildSetupValues(tabs->widget(1));
    // Needs image_, which BuildSetupValues creates, so it comes last. No bar has moved yet, so
    // nothing else would have drawn the first preview.
    TrackBar_GcPincXChange();
}

// Fills columns of 12 rows from top to bottom. Channel index 14, for example, falls in column 1,
// row 2, which gives x = 8 + 336 = 344 and y = 8 + 2 * 22 = 52.
void SetupModePage::BuildManualDmx(QWidget* sheet) {
    constexpr int kPerColumn = 12;
    for (int i = 0; i < kManualDmxChannels; ++i) {
        const int x = 8 + (i / kPerColumn) * 336;
        const int y = 8 + (i % kPerColumn) * kRowHeight;
        const QString name = QString::fromLatin1(kDmxRows[static_cast<size_t>(i)].name);
        AddText(sheet, "LabelCaption_PM_" + name,
                QString::fromLatin1(kDmxRows[static_cast<size_t>(i)].caption),
                {x, y, 100, kRowHeight});
        dmxBars_[static_cast<size_t>(i)] = AddBar(sheet, "TrackBar_PM_" + name, x + 100, y, 190);
        dmxLabels_[static_cast<size_t>(i)] =
            AddText(sheet, "Label_PM_" + name, ValueText(0), {x + 296, y, 30, kRowHeight});
        // One handler serves all the bars, because it rereads every bar and sends the whole frame
        // anyway.
        connect(dmxBars_[static_cast<size_t>(i)], &QSlider::valueChanged, this,
                [this] { TrackBar_PM_BrightnessChange(); });
    }
    constexpr int kTextTop = 8 + kPerColumn * kRowHeight + 10;
    auto* caution = AddText(sheet, "Label_PM_Caution", "CAUTION:\nFull power laser emission!",
                            {8, kTextTop, 200, 40});
    caution->setStyleSheet("color: red; font-weight: bold;");
    AddText(sheet, "Label_PM_Hint",
            QStringLiteral("Laser will flash regularly to indicate it is in setup mode.\n"
                           "Using the Animation slider allows for selection of the\n"
                           "different patterns on the SD-card.\n"
                           "It is recommended to use a test pattern for setup.\n"
                           "Test patterns: %1")
                .arg(QString::fromLatin1(kFirmwareDownloadAddress)),
            {216, kTextTop, 460, 80});
    auto* enable = new QPushButton("Enable Output", sheet);
    enable->setObjectName("Button40");
    enable->setToolTip("animation #1 at maximum brightness, move to center position");
    enable->setGeometry(8, kTextTop + 48, 120, 28);
    connect(enable, &QPushButton::clicked, this, [this] { Button40Click(); });
}

// Uses a single column: the last row (index 15) starts at y = 338 and ends at 360, just above the
// status text at 366. Another row would run into that text.
void SetupModePage::BuildSetupValues(QWidget* sheet) {
    for (int i = 0; i < kSetupValueCount; ++i) {
        const int y = 8 + i * kRowHeight;
        const QString name = QString::fromLatin1(kSetupRows[static_cast<size_t>(i)].name);
        QLabel* caption = AddText(sheet, "LabelCaption_SM_" + name,
                                  QString::fromLatin1(kSetupRows[static_cast<size_t>(i)].caption),
                                  {8, y, 100, kRowHeight});
        setupCaptions_[static_cast<size_t>(i)] = caption;
        setupBars_[static_cast<size_t>(i)] = AddBar(sheet, "TrackBar_SM_" + name, 108, y, 230);
        setupLabels_[static_cast<size_t>(i)] =
            AddText(sheet, "Label_SM_" + name, ValueText(0), {344, y, 30, kRowHeight});
        // QLabel has no double-click signal, so the page watches the events of both labels of a
        // row in eventFilter.
        caption->installEventFilter(this);
        setupLabels_[static_cast<size_t>(i)]->installEventFilter(this);
        connect(setupBars_[static_cast<size_t>(i)], &QSlider::valueChanged, this,
                [this] { TrackBar_SM_ShiftXChange(); });
    }
    image_ = new QLabel(sheet);
    image_->setObjectName("Image2");
    image_->setGeometry(400, 8, kPreviewSize, kPreviewSize);
    AddText(sheet, "Label99", "Double click on a label to reset individual channels",
            {400, 260, 276, 36})
        ->setWordWrap(true);
    auto* reset = new QPushButton("Reset", sheet);
    reset->setObjectName("Button34");
    reset->setGeometry(400, 302, 80, 28);
    connect(reset, &QPushButton::clicked, this, [this] { Button34Click(); });
    save_ = new QPushButton("Save", sheet);
    save_->setObjectName("Button31");
    save_->setGeometry(490, 302, 80, 28);
    connect(save_, &QPushButton::clicked, this, [this] { Button31Click(); });
    readStatus_ = AddText(sheet, "Label_SM_ReadStatus", QString(), {8, 366, 668, 36});
    readStatus_->setWordWrap(true);
    readStatus_->setStyleSheet("color: red;");
}

// The position is recorded even if no device is there; EnterSetupMode then does nothing, but the
// hook still runs.
void SetupModePage::Entered() {
    enteredOn_ = host().selectedPosition();
    EnterSetupMode(enteredOn_);
    hooks_.enter(enteredOn_);
}

// Works on the position selected at the time of the call, so it has to run while the device being
// left is still the selected one. Resetting enteredOn_ keeps a later Stop from leaving a second
// time.
void SetupModePage::Leaving() {
    const int position = host().selectedPosition();
    LeaveSetupMode(position);
    hooks_.leave(position);
    enteredOn_ = -1;
}

// Uses the remembered position instead of the current selection. After Leaving, or on a second
// call, enteredOn_ is -1 and only the timers are stopped again.
void SetupModePage::Stop() {
    Page::Stop();
    if (enteredOn_ != -1) {
        LeaveSetupMode(enteredOn_);
        hooks_.leave(enteredOn_);
        enteredOn_ = -1;
    }
}

void SetupModePage::EnterSetupMode(int position) {
    const int slot = SlotAtPosition(position);
    if (slot == kNoDevice) {
        return;
    }
    // After a failed read the bars keep their old positions and ShowReadState disables them. Setup
    // mode is switched on all the same, and the manual DMX bars stay usable.
    if (session_.ReadBlock(slot)) {
        Redraw_SM_Trackbars();
    }
    ShowReadState();
    SetupModeSession::SwitchOn(slot);
}

void SetupModePage::LeaveSetupMode(int position) {
    const int slot = SlotAtPosition(position);
    if (slot == kNoDevice) {
        return;
    }
    session_.Leave(slot);
}

void SetupModePage::ShowReadState() {
    const bool read = session_.blockRead();
    for (QSlider* bar : setupBars_) {
        bar->setEnabled(read);
    }
    save_->setEnabled(read);
    readStatus_->setText(read ? QString() : QString::fromLatin1(kNotReadText));
}

void SetupModePage::Redraw_SM_Trackbars() {
    // While this is set, the change handler does not copy the bars into the block. Otherwise the
    // first bar to move would overwrite values not loaded yet: with a block of 10, 20 and bars at
    // 0, 0, setting bar 0 would store 0 as the second value, and bar 1 would never get its 20.
    redrawing_ = true;
    for (int i = 0; i < kSetupValueCount; ++i) {
        setupBars_[static_cast<size_t>(i)]->setValue(session_.current()[static_cast<size_t>(i)]);
    }
    redrawing_ = false;
}

// Runs once for each bar that moves, by hand or during a redraw. The block must be updated before
// the preview and the write, since both use the block and not the bars.
void SetupModePage::TrackBar_SM_ShiftXChange() {
    const int slot = SlotOfDevice(host().SelectedDevice());
    if (slot == kNoDevice) {
        return;
    }
    if (!redrawing_) {
        for (int i = 0; i < kSetupValueCount; ++i) {
            session_.current()[static_cast<size_t>(i)] =
                static_cast<uint8_t>(setupBars_[static_cast<size_t>(i)]->value());
        }
    }
    for (int i = 0; i < kSetupValueCount; ++i) {
        setupLabels_[static_cast<size_t>(i)]->setText(
            ValueText(setupBars_[static_cast<size_t>(i)]->value()));
    }
    TrackBar_GcPincXChange();
    // Withheld until this device's block was read.
    session_.WriteCurrent(slot);
}

// Draws from the session's block, so a caller changes the block first. The outline is drawn
// second, into the same image as the preview.
void SetupModePage::TrackBar_GcPincXChange() {
    PreviewImage preview(kPreviewSize, kPreviewSize);
    DrawSetupPreview(session_.current(), preview);
    DrawSafetyZoneOutline(session_.current(), preview);
    QImage image(preview.width, preview.height, QImage::Format_RGB32);
    for (int y = 0; y < preview.height; ++y) {
        for (int x = 0; x < preview.width; ++x) {
            const uint32_t value = preview.At(x, y);  // red in the low byte
            // Reverses the byte order for Qt: 0x00204080 becomes red 0x80, green 0x40 and blue
            // 0x20.
            image.setPixel(x, y, qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
        }
    }
    image_->setPixmap(QPixmap::fromImage(image));
}

void SetupModePage::TrackBar_PM_BrightnessChange() {
    const DeviceHandle device = host().SelectedDevice();
    if (SlotOfDevice(device) == kNoDevice) {
        return;
    }
    // Starts zeroed, so the start code and the channels from 24 up, which have no slider, go out
    // as 0.
    std::array<uint8_t, kDmxFrameSize> frame{};
    for (int i = 0; i < kManualDmxChannels; ++i) {
        const int value = dmxBars_[static_cast<size_t>(i)]->value();
        frame[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(value);
        dmxLabels_[static_cast<size_t>(i)]->setText(ValueText(value));
    }
    SetDmxOutput(device, frame.data(), frame.size());
}

// Each bar that really changes sends a frame at once, so brightness and position are in place
// before the animation is chosen.
void SetupModePage::Button40Click() {
    dmxBars_[0]->setValue(255);  // Brightness
    dmxBars_[3]->setValue(128);  // Shift X
    dmxBars_[5]->setValue(128);  // Shift Y
    // A slider set to the value it already has emits nothing. Going through 0 makes the step to 1
    // a real change even when the bar stood at 1.
    dmxBars_[1]->setValue(0);    // Animation: 0, then the first one
    dmxBars_[1]->setValue(1);
}

// Nothing is written here directly: the redraw moves the bars that differ from the reset block,
// and their change handler hands the block to the session. If no bar differs, no write follows.
void SetupModePage::Button34Click() {
    session_.ResetAll();
    Redraw_SM_Trackbars();
}

// index is the row in kSetupRows. The redraw covers all bars, but those already matching the block
// stay silent.
void SetupModePage::SetupLabelDoubleClick(int index) {
    session_.ResetValue(index);
    Redraw_SM_Trackbars();
}

void SetupModePage::Button31Click() {
    const int slot = SlotOfDevice(host().SelectedDevice());
    if (slot != kNoDevice) {
        session_.Save(slot);
    }
}

bool SetupModePage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < kSetupValueCount; ++i) {
            if (watched == setupCaptions_[static_cast<size_t>(i)] ||
                watched == setupLabels_[static_cast<size_t>(i)]) {
                SetupLabelDoubleClick(i);
                // Consumes the double click, so the label does not handle it as well; other events
                // go on to the base class.
                return true;
            }
        }
    }
    return Page::eventFilter(watched, event);
}

}  // namespace vorix::maintenance
