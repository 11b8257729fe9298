#pragma once
// The "ILDA" page: the device animation set (up to 64 animations from ILDA files), its frame
// preview in Image1 and, with "Preview on ILDA output", on device 1; the .acf configuration,
// the device write, .set and SD card images, a frame as C code and the SD frame show
// conversion. Its timer Timer_ILDA_Preview runs without a handler. The tab is hidden; the page
// is reached with -DEFAULT_TAB ILDA.
#include <cstdint>
#include <functional>
#include <string>

#include "content/AnimationSet.h"
#include "content/FrameOutputPort.h"
#include "content/FramePreview.h"
#include "content/PreviewOutput.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/Page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace vorix::content {

// What "Write to device" ended with: the memo text and, on failure, the text of an "Error" box.
struct AnimationDeviceWrite {
    std::string memo;
    std::string box;
};
// Bytes written of the bytes planned.
using AnimationWriteProgress = std::function<void(uint64_t done, uint64_t planned)>;
// Writes the whole set into the device's animation area. The window gives the device write of
// the maintenance library; the page itself stays below it.
using AnimationDeviceWriter = std::function<AnimationDeviceWrite(
    AnimationSet& set, DeviceHandle device, const AnimationWriteProgress& progress)>;

class IldaPage : public pagekit::Page {
    Q_OBJECT

  public:
    IldaPage(pagekit::PageHost& host, AnimationDeviceWriter writer, QWidget* parent = nullptr);

    // The preview output ends dark.
    void Stop() override;

    // The set the page works on: empty at start-up.
    AnimationSet& animations() { return set_; }

  private:
    void RefreshAnimationPage();
    void ClearPreview();
    void PreviewFrame(int frame);
    void ShowImage();
    void StoreAnimationSettings();
    int SelectedPosition() const;
    PaletteMode LoadMode() const;
    void ShowReaderMessages(const std::vector<std::string>& messages);
    void SetMemo(const std::string& text);
    void BeginProgress();
    void SetProgress(uint64_t done, uint64_t planned);
    void EndProgress();

    void AddAnimation();
    void DeleteAnimation();
    void MoveAnimation();
    void SaveConfig();
    void LoadConfig();
    void WriteToDevice();
    void SaveToFile();
    void LoadFromFile();
    void SaveSdCard();
    void LoadSdCard();
    void FrameCCode();
    void Convert();

    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* move_ = nullptr;
    QComboBox* position_ = nullptr;
    QComboBox* moveTarget_ = nullptr;
    QSlider* playbackSpeed_ = nullptr;
    QSlider* scanSpeed_ = nullptr;
    QComboBox* loadMode_ = nullptr;
    QComboBox* playbackMode_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QSlider* frame_ = nullptr;
    QCheckBox* previewOutput_ = nullptr;
    QCheckBox* showPoints_ = nullptr;
    QLabel* frames_ = nullptr;
    QLabel* frameTime_ = nullptr;
    QLabel* scanSpeedLabel_ = nullptr;
    QLabel* image_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QProgressBar* progress_ = nullptr;

    bool updating_ = false;  // RefreshAnimationPage moves the controls: no settings stored
    AnimationSet set_;
    PreviewImage picture_;
    DeviceLinkFrameOutput output_;
    PreviewOutput preview_{output_};
    AnimationDeviceWriter writer_;
};

}  // namespace vorix::content
