/*
 * Drives a set of laser animations from one window page: the constructor builds and connects the
 * controls, and the button handlers change, save, load or send set_. After a change,
 * RefreshAnimationPage rebuilds the position selectors and copies the selected record into the
 * controls; a control the user moves goes the other way through StoreAnimationSettings. The
 * updating_ flag keeps these two directions from setting each other off. PreviewFrame draws one
 * frame into picture_, puts it on the label and hands the same points to preview_. Device writes,
 * configuration loads and conversions block the window thread and report through the shared
 * progress bar.
 */
#include "content/pages/IldaPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <initializer_list>
#include <utility>

#include "content/AnimationConfig.h"
#include "content/AnimationImageFiles.h"
#include "content/AnimationPageTexts.h"
#include "content/FrameCodeExport.h"
#include "content/SdFrameShow.h"
#include "pagekit/Clipboard.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"

namespace vorix::content {

namespace {

// The bar counts in thousandths of the work, whatever unit an operation reports in.
constexpr int kProgressSteps = 1000;

// The index of an item is the stored value, so the order must match the enums: playback item 1,
// "PingPong", is cast to PlaybackMode 1, and resolution item 2, "12/8 bit", to PointResolution 2.
constexpr const char* kLoadModeItems[] = {"Standard Palette", "ILDA Palette"};
constexpr const char* kPlaybackModeItems[] = {"Cycle", "PingPong"};
constexpr const char* kResolutionItems[] = {"12/24 bit", "8/24 bit", "12/8 bit", "8/8 bit"};

constexpr const char* kChooseIldaTitle = "Choose ILDA file";
constexpr const char* kIldaFilter = "ILDA File|*.ild";
constexpr const char* kSaveConfigTitle = "Save animations configuration";
constexpr const char* kLoadConfigTitle = "Load animations configuration";
constexpr const char* kSaveImageTitle = "Save animations to file";
constexpr const char* kLoadImageTitle = "Load animations from file";
constexpr const char* kSaveSdTitle = "Choose a file in the SD card folder";
constexpr const char* kLoadSdTitle = "Load SD card file";

// "Name|*.ext" as Qt writes a filter, "Name (*.ext)"; "*.*" names every file, with or without
// an extension, as the SD card files "000", "001" have none.
QString QtFilter(const char* filter) {
    // "ILDA File|*.ild" has its bar at index 9, which gives "ILDA File (*.ild)". Without a bar the
    // index is -1, and the whole text serves as both name and pattern.
    const QString text = QString::fromLatin1(filter);
    const qsizetype bar = text.indexOf('|');
    QString pattern = text.mid(bar + 1);
    if (pattern == "*.*") {
        pattern = "*";
    }
    return text.left(bar) + " (" + pattern + ")";
}

// As with the other helpers here, the Qt parent owns the new control and deletes it, so the page
// keeps plain pointers. The object name lets a control be found with findChild.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int y,
                        int width = 110) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(name);
    button->setGeometry(x, y, width, 26);
    return button;
}

// Takes a braced list; with {} the selector starts empty and is filled later by
// RefreshAnimationPage.
QComboBox* MakeSelector(QWidget* parent, const char* name, std::initializer_list<const char*> items,
                        int x, int y, int width) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items) {
        box->addItem(QString::fromLatin1(item));
    }
    box->setGeometry(x, y, width, 24);
    return box;
}

// A named array does not convert to std::initializer_list, so the constant item lists need this
// overload. N is deduced from the array, 4 for kResolutionItems.
template <size_t N>
QComboBox* MakeSelector(QWidget* parent, const char* name, const char* const (&items)[N], int x,
                        int y, int width) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items) {
        box->addItem(QString::fromLatin1(item));
    }
    box->setGeometry(x, y, width, 24);
    return box;
}

// The range goes in before the value because QSlider cuts a value to the range it has at that
// moment.
QSlider* MakeSlider(QWidget* parent, const char* name, int low, int high, int value, int x, int y,
                    int width) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(low, high);
    slider->setValue(value);
    slider->setGeometry(x, y, width, 24);
    return slider;
}

// Plain captions pass nullptr as the name, since nothing has to find them again.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    if (name != nullptr) {
        label->setObjectName(name);
    }
    label->setGeometry(x, y, width, 22);
    return label;
}

}  // namespace

IldaPage::IldaPage(pagekit::PageHost& host, AnimationDeviceWriter writer, QWidget* parent)
    : Page(host, parent), writer_(std::move(writer)) {
    // The set: add, choose, delete, move.
    add_ = MakeButton(this, "Button_ILDA_Load", "Load from ILDA", 8, 8);
    position_ = MakeSelector(this, "ComboBox_Anim_ID", {}, 124, 9, 64);
    delete_ = MakeButton(this, "Button_Anim_Delete", "delete", 194, 8, 70);
    move_ = MakeButton(this, "Button_Anim_Move", "move to", 8, 40);
    moveTarget_ = MakeSelector(this, "ComboBox_Anim_Move_ID", {}, 124, 41, 64);

    // The settings of the animation at the selected position.
    loadMode_ = MakeSelector(this, "ComboBox_ILDA_LoadMode", kLoadModeItems, 8, 74, 130);
    playbackMode_ =
        MakeSelector(this, "ComboBox_ILDA_PlaybackMode", kPlaybackModeItems, 144, 74, 96);
    resolution_ = MakeSelector(this, "ComboBox_ILDA_Resolution", kResolutionItems, 246, 74, 100);
    MakeLabel(this, nullptr, "Playback Speed", 8, 106, 100);
    playbackSpeed_ = MakeSlider(this, "TrackBar_ILDA_PlaybackSpeed", 1, 100, 20, 110, 106, 236);
    MakeLabel(this, nullptr, "Scanspeed", 8, 134, 100);
    scanSpeed_ = MakeSlider(this, "TrackBar_ILDA_ScanSpeed", 1, 60, 10, 110, 134, 236);
    MakeLabel(this, nullptr, "Frame", 8, 162, 100);
    // With the range 0 to 0 the slider cannot move until RefreshAnimationPage gives it the frame
    // count of an animation.
    frame_ = MakeSlider(this, "TrackBar_ILDA_ActFrame", 0, 0, 0, 110, 162, 236);

    previewOutput_ = new QCheckBox("Preview on ILDA output", this);
    previewOutput_->setObjectName("CheckBox_ILDA_Output");
    previewOutput_->setGeometry(8, 190, 190, 22);
    showPoints_ = new QCheckBox("show points", this);
    showPoints_->setObjectName("CheckBox_ILDA_ShowPoints");
    showPoints_->setGeometry(204, 190, 140, 22);
    showPoints_->setChecked(true);

    frames_ = MakeLabel(this, "Label_ILDA_Frames", "", 8, 216, 338);
    frameTime_ = MakeLabel(this, "Label_ILDA_FrameTime", "", 8, 236, 338);
    scanSpeedLabel_ = MakeLabel(this, "Label_ILDA_ScanSpeed", "", 8, 256, 338);

    // Files and exports.
    auto* saveConfig = MakeButton(this, "Button_ILDA_SaveConfig", "Save Config", 8, 286);
    auto* loadConfig = MakeButton(this, "Button_ILDA_LoadConfig", "Load Config", 124, 286);
    auto* write = MakeButton(this, "Button_ILDA_WriteDevice", "Write to device", 240, 286);
    auto* saveFile = MakeButton(this, "Button_ILDA_SaveFile", "Save to file", 8, 318);
    auto* loadFile = MakeButton(this, "Button_ILDA_LoadFile", "Load from file", 124, 318);
    auto* frameCode = MakeButton(this, "Button_ILDA_FrameCode", "Frame C Code", 240, 318);
    auto* saveSd = MakeButton(this, "Button_ILDA_SaveSD", "Save SD Card", 8, 350);
    auto* loadSd = MakeButton(this, "Button_ILDA_LoadSD", "Load SD Card", 124, 350);
    auto* convert = MakeButton(this, "Button_ILDA_Convert", "Convert", 240, 350);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar_ILDA");
    progress_->setRange(0, kProgressSteps);
    progress_->setTextVisible(false);
    progress_->setGeometry(8, 384, 342, 18);
    progress_->hide();

    // The preview and the texts about it.
    image_ = new QLabel(this);
    image_->setObjectName("Image1");
    image_->setGeometry(360, 8, kPreviewWidth, kPreviewHeight);
    image_->setFixedSize(kPreviewWidth, kPreviewHeight);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo_ILDA");
    memo_->setReadOnly(true);
    memo_->setGeometry(360, 304, kPreviewWidth, 100);
    ShowImage();

    AddTimer("Timer_ILDA_Preview", 1000, true);

    // Connected after all controls exist and have their first values: filling the selectors and
    // setting the sliders above emits change signals, and the slots read controls that would still
    // be null.
    connect(add_, &QPushButton::clicked, this, &IldaPage::AddAnimation);
    connect(delete_, &QPushButton::clicked, this, &IldaPage::DeleteAnimation);
    connect(move_, &QPushButton::clicked, this, &IldaPage::MoveAnimation);
    connect(position_, &QComboBox::currentIndexChanged, this, &IldaPage::RefreshAnimationPage);
    for (QSlider* slider : {playbackSpeed_, scanSpeed_}) {
        connect(slider, &QSlider::valueChanged, this, &IldaPage::StoreAnimationSettings);
    }
    for (QComboBox* box : {loadMode_, playbackMode_, resolution_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &IldaPage::StoreAnimationSettings);
    }
    // The slider has one position more than there are frames. With 30 frames it runs from 0 to 30:
    // value 1 draws frames[0] and value 30 draws frames[29], so the index stays inside the vector.
    connect(frame_, &QSlider::valueChanged, this, [this](int value) {
        // 0 shows nothing new; the others show frame value - 1.
        if (value > 0 && set_.AnimationAt(SelectedPosition()) != nullptr) {
            PreviewFrame(value - 1);
        }
    });
    // The refresh calls preview_.Show again after the switch, so the tick acts on the selected
    // animation at once instead of waiting for the next frame change.
    connect(previewOutput_, &QCheckBox::toggled, this, [this](bool ticked) {
        preview_.SetEnabled(ticked);
        RefreshAnimationPage();
    });
    connect(saveConfig, &QPushButton::clicked, this, &IldaPage::SaveConfig);
    connect(loadConfig, &QPushButton::clicked, this, &IldaPage::LoadConfig);
    connect(write, &QPushButton::clicked, this, &IldaPage::WriteToDevice);
    connect(saveFile, &QPushButton::clicked, this, &IldaPage::SaveToFile);
    connect(loadFile, &QPushButton::clicked, this, &IldaPage::LoadFromFile);
    connect(saveSd, &QPushButton::clicked, this, &IldaPage::SaveSdCard);
    connect(loadSd, &QPushButton::clicked, this, &IldaPage::LoadSdCard);
    connect(frameCode, &QPushButton::clicked, this, &IldaPage::FrameCCode);
    connect(convert, &QPushButton::clicked, this, &IldaPage::Convert);
}

void IldaPage::Stop() {
    preview_.Stop();
    Page::Stop();
}

// The selector can lag behind the set: once the last of 5 animations is deleted it still has index
// 4 while only positions 0 to 3 are left, and an empty selector gives -1. So the index goes
// through LimitedPosition with the present count, and callers that need a record also test
// AnimationAt for null.
int IldaPage::SelectedPosition() const {
    return LimitedPosition(position_->currentIndex(), set_.count());
}

// No selection (-1) counts as the first item. The result serves both as the mode for reading new
// files and as the palette setting stored in a record.
PaletteMode IldaPage::LoadMode() const {
    return static_cast<PaletteMode>(loadMode_->currentIndex() < 1 ? 0 : 1);
}

// Brings the controls into line with set_. The setters below emit change signals that lead to
// StoreAnimationSettings, which returns while updating_ is set. Without the flag, setting the
// playback speed of a newly selected animation would store it together with the scan speed still
// shown for the previous one.
void IldaPage::RefreshAnimationPage() {
    if (updating_) {
        return;
    }
    updating_ = true;
    const int count = set_.count();
    // Read before the selectors are rebuilt, because clear() drops the index to -1 and the
    // selection would be lost.
    const int selected = SelectedPosition();
    for (QComboBox* box : {position_, moveTarget_}) {
        const QSignalBlocker quiet(box);
        box->clear();
        // The texts count from 1 and the indexes from 0, so position 0 of the set appears as "1".
        for (int k = 1; k <= count; ++k) {
            box->addItem(QString::number(k));
        }
        // The move target starts out at the selected position as well; an empty set leaves both
        // selectors without a selection.
        box->setCurrentIndex(count > 0 ? selected : -1);
    }
    const AnimationRecord* record = set_.AnimationAt(selected);
    if (record == nullptr || record->frameCount == 0) {
        ClearPreview();
        // Both ways out have to clear the flag, or later refreshes and setting changes would be
        // ignored.
        updating_ = false;
        return;
    }
    const std::array<std::string, 3> labels = AnimationLabels(*record);
    frames_->setText(QString::fromStdString(labels[0]));
    frameTime_->setText(QString::fromStdString(labels[1]));
    scanSpeedLabel_->setText(QString::fromStdString(labels[2]));
    {
        // The handler of frame_ does not look at updating_, so its signals are blocked instead. If
        // the slider stands at 30 and the new maximum is 12, Qt moves it to 12, which would draw
        // frame 11 just before PreviewFrame(0) draws the first one.
        const QSignalBlocker quiet(frame_);
        frame_->setMaximum(record->frameCount);
    }
    playbackSpeed_->setValue(record->frameTime);
    scanSpeed_->setValue(record->scanSpeed);
    loadMode_->setCurrentIndex(record->paletteMode < 1 ? 0 : 1);
    // The masked flag bits serve directly as the index of the playback item.
    playbackMode_->setCurrentIndex(record->flags & kPlaybackModeMask);
    resolution_->setCurrentIndex(static_cast<int>(ResolutionOf(record->flags)));
    PreviewFrame(0);
    updating_ = false;
}

// Empties both the picture on the page and the points held for the output, so that the frame of a
// deleted animation does not stay visible. A null pointer with count 0 stands for no points.
void IldaPage::ClearPreview() {
    picture_.Fill({});
    ShowImage();
    preview_.Show(nullptr, 0, 0);
}

// The frame index counts from 0 and must be below frameCount; it is not checked here. The callers
// keep to that: the refresh passes 0 and the slider passes its value less one. The record is
// looked up anew on each call rather than kept, as a change to set_ could leave an old pointer
// dangling.
void IldaPage::PreviewFrame(int frame) {
    const AnimationRecord* record = set_.AnimationAt(SelectedPosition());
    if (record == nullptr || record->frameCount == 0) {
        ClearPreview();
        return;
    }
    const std::vector<LaserPoint>& points = record->frames[static_cast<size_t>(frame)];
    DrawPreviewFrame(picture_, points.data(), points.size(), showPoints_->isChecked());
    ShowImage();
    SetMemo(AnimationMemoText(set_, *record, frame));
    preview_.Show(points.data(), points.size(), record->scanSpeed);
}

void IldaPage::ShowImage() {
    // This QImage only wraps the buffer of picture_. The row length is passed because QImage
    // otherwise assumes rows padded to 4 bytes: 10 RGB888 pixels take 30 bytes packed, but 32 with
    // padding.
    const QImage image(picture_.data(), picture_.width(), picture_.height(),
                       static_cast<qsizetype>(picture_.bytesPerLine()), QImage::Format_RGB888);
    // A pixmap of the same format would share the picture the next drawing goes into.
    image_->setPixmap(QPixmap::fromImage(image.copy()));
}

// Runs for a change of any setting control and stores all five settings together, whichever one
// moved. During a refresh, or without a selected animation, nothing is stored.
void IldaPage::StoreAnimationSettings() {
    if (updating_ || set_.AnimationAt(SelectedPosition()) == nullptr) {
        return;
    }
    AnimationSettings settings;
    settings.frameTime = playbackSpeed_->value();
    settings.scanSpeed = scanSpeed_->value();
    // The masks keep the casts within 0 to 1 and 0 to 3, the indexes the two selectors offer.
    settings.playback = static_cast<PlaybackMode>(playbackMode_->currentIndex() & 1);
    settings.resolution = static_cast<PointResolution>(resolution_->currentIndex() & 3);
    settings.paletteMode = static_cast<uint16_t>(LoadMode());
    set_.StoreAnimationSettings(SelectedPosition(), settings);
    // Reads the stored record back, which also renews the frame time and scan speed texts.
    RefreshAnimationPage();
}

// The ILDA reader's messages carry the program's title, as the Player page shows them.
void IldaPage::ShowReaderMessages(const std::vector<std::string>& messages) {
    QWidget* window = host().windowWidget();
    for (const std::string& message : messages) {
        pagekit::Messages().Show(window, window->windowTitle(), QString::fromStdString(message),
                                 pagekit::MessageButtons::Ok);
    }
}

void IldaPage::SetMemo(const std::string& text) {
    memo_->setPlainText(QString::fromStdString(text).remove('\r'));
}

void IldaPage::BeginProgress() {
    progress_->setValue(0);
    progress_->show();
    // repaint() paints right away, while update() would only queue an event that the busy window
    // thread reaches after the work is over.
    progress_->repaint();
}

// The long operations run on the window thread: the bar is painted at once.
void IldaPage::SetProgress(uint64_t done, uint64_t planned) {
    // Nothing planned would mean a division by zero below, so the bar stays where it is.
    if (planned == 0) {
        return;
    }
    // Multiplied before dividing, as whole numbers would lose the fraction: 300 of 1200 gives
    // 300000 / 1200 = 250, while 300 / 1200 on its own is 0. The 64-bit product has room for byte
    // counts up to about 1.8e16.
    progress_->setValue(static_cast<int>(done * kProgressSteps / planned));
    progress_->repaint();
}

void IldaPage::EndProgress() {
    progress_->hide();
}

void IldaPage::AddAnimation() {
    // Tested before the dialog opens, so that nobody chooses a file for which there is no
    // position.
    if (set_.full()) {
        pagekit::ShowError(host().windowWidget(), kNoPositionLeftMessage);
        return;
    }
    const QString path = pagekit::Dialogs().OpenFileName(host().windowWidget(), kChooseIldaTitle,
                                                         QtFilter(kIldaFilter));
    if (path.isEmpty()) {
        return;
    }
    const IldaReport report = set_.AddAnimation(SelectedPosition(), path.toStdString(), LoadMode());
    RefreshAnimationPage();
    // Shown after the refresh, so the page already has the result while the boxes are open.
    ShowReaderMessages(report.messages);
}

void IldaPage::DeleteAnimation() {
    if (set_.count() == 0) {
        return;
    }
    set_.DeleteAnimation(SelectedPosition());
    RefreshAnimationPage();
}

void IldaPage::MoveAnimation() {
    if (set_.count() == 0) {
        return;
    }
    const int to = set_.MoveAnimation(SelectedPosition(), moveTarget_->currentIndex());
    // MoveAnimation returns the new position, or kFreePosition when there is none to select. The
    // selector is set before the refresh because RefreshAnimationPage takes the selection from it.
    if (to != kFreePosition) {
        // The moved animation stays selected.
        const QSignalBlocker quiet(position_);
        position_->setCurrentIndex(to);
    }
    RefreshAnimationPage();
}

void IldaPage::SaveConfig() {
    const QString path = pagekit::Dialogs().SaveFileName(host().windowWidget(), kSaveConfigTitle,
                                                         QtFilter(kAnimationConfigFilter),
                                                         kAnimationConfigExtension);
    if (path.isEmpty()) {
        return;
    }
    if (!SaveAnimationConfig(set_, path.toStdString())) {
        pagekit::ShowError(host().windowWidget(), "Cannot write " + path);
    }
}

void IldaPage::LoadConfig() {
    const QString path = pagekit::Dialogs().OpenFileName(host().windowWidget(), kLoadConfigTitle,
                                                         QtFilter(kAnimationConfigFilter));
    if (path.isEmpty()) {
        return;  // a cancelled dialog changes nothing
    }
    BeginProgress();
    // The load works directly on set_, so the refresh below follows whatever the messages say. A
    // report with 0 sections leaves the bar unchanged, as SetProgress returns early.
    const std::vector<std::string> messages = LoadAnimationConfig(
        set_, path.toStdString(), LoadMode(),
        [this](int done, int sections) { SetProgress(static_cast<uint64_t>(done), sections); });
    EndProgress();
    RefreshAnimationPage();
    ShowReaderMessages(messages);
}

void IldaPage::WriteToDevice() {
    const DeviceHandle device = host().SelectedDevice();
    // A handle of 0 means that no device is selected, and calling an empty std::function would
    // throw.
    if (device == 0 || !writer_) {
        return;
    }
    BeginProgress();
    const AnimationDeviceWrite outcome = writer_(
        set_, device, [this](uint64_t done, uint64_t planned) { SetProgress(done, planned); });
    EndProgress();
    SetMemo(outcome.memo);
    // The memo is written for either outcome; only a failure carries text for the box.
    if (!outcome.box.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(outcome.box));
    }
}

void IldaPage::SaveToFile() {
    const QString path = pagekit::Dialogs().SaveFileName(host().windowWidget(), kSaveImageTitle,
                                                         QtFilter(kSetFileFilter), "set");
    if (path.isEmpty()) {
        return;
    }
    const ImageFileResult result = SaveAnimationImage(set_, path.toStdString());
    // An empty message means success here, and a successful save shows nothing.
    if (!result.message.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(result.message));
    }
}

void IldaPage::LoadFromFile() {
    const QString path = pagekit::Dialogs().OpenFileName(host().windowWidget(), kLoadImageTitle,
                                                         QtFilter(kSetFileFilter));
    if (path.isEmpty()) {
        return;
    }
    const ImageFileResult result = LoadAnimationImage(set_, path.toStdString());
    // After a message the page is left as it was; only a load without one goes on to the refresh.
    if (!result.message.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(result.message));
        return;
    }
    RefreshAnimationPage();
}

// The dialog returns a file name although a folder is wanted: choosing /media/card/000 passes
// /media/card to SaveSdImages. The extension argument is empty because the card's files have none.
void IldaPage::SaveSdCard() {
    const QString path = pagekit::Dialogs().SaveFileName(host().windowWidget(), kSaveSdTitle,
                                                         QtFilter(kSdCardFileFilter), QString());
    if (path.isEmpty()) {
        return;
    }
    // Only the folder of the chosen name is used.
    const SdImagesResult result = SaveSdImages(set_, QFileInfo(path).absolutePath().toStdString());
    if (!result.refusal.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(result.refusal));
    }
}

// Shows a card file without touching set_ or the selection, so the next PreviewFrame replaces the
// picture. A refusal gets a box, while a file that was not read ends silently.
void IldaPage::LoadSdCard() {
    const QString path = pagekit::Dialogs().OpenFileName(host().windowWidget(), kLoadSdTitle,
                                                         QtFilter(kSdCardFileFilter));
    if (path.isEmpty()) {
        return;
    }
    const SdImageFrame frame = ShowSdImage(path.toStdString());
    if (!frame.refusal.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(frame.refusal));
        return;
    }
    if (!frame.read) {
        return;  // not opened
    }
    // Drawn only: nothing is sent and the texts stay.
    DrawPreviewFrame(picture_, frame.points.data(), frame.points.size(), showPoints_->isChecked());
    ShowImage();
}

// Exports the first frame of the selected animation, wherever the frame slider stands.
void IldaPage::FrameCCode() {
    const AnimationRecord* record = set_.AnimationAt(SelectedPosition());
    if (record == nullptr || record->frameCount == 0) {
        return;
    }
    const std::vector<LaserPoint>& points = record->frames[0];
    const FrameCode code = ExportFrameCode(points.data(), points.size());
    if (!code.refusal.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(code.refusal));
        return;
    }
    // Empty text without a refusal leaves both the memo and the clipboard as they were.
    if (code.text.empty()) {
        return;
    }
    SetMemo(code.text);
    // The clipboard gets code.text itself rather than the memo's content, from which SetMemo has
    // removed each '\r'.
    memo_->selectAll();
    pagekit::TheClipboard().SetText(QString::fromStdString(code.text));
}

// Works from one fixed file name to another and does not use set_; the page contributes only the
// selected device, for the packer, and the progress bar.
void IldaPage::Convert() {
    DeviceSlotPointPacker packer(host().SelectedDevice());
    BeginProgress();
    const SdShowConversion conversion =
        ConvertToSdShow(kSdShowInputFile, kSdShowOutputFile, packer,
                        [this](size_t done, size_t frames) { SetProgress(done, frames); });
    EndProgress();
    // An outcome other than kConverted may come without a message, and then no box appears.
    if (conversion.outcome != SdShowOutcome::kConverted && !conversion.message.empty()) {
        pagekit::ShowError(host().windowWidget(), QString::fromStdString(conversion.message));
    }
}

}  // namespace vorix::content
