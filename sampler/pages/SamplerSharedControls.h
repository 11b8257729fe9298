#pragma once
// The controls the sampler's two sub-pages share, one object each: the show file name
// (ComboBox_ADC_Path) with its "..." button (Button_SamplerShowFile), the preview mode, the
// memo (Memo_Sampler), the preview image (Image_Sampler) and "Master Brightness"
// (TrackBar_Glb_Master_Lev with its label). The Sampler page places them on
// whichever sub-page is shown; each sub-page says where they go on it. The show folder and its
// show list (DAC_Fill_Show_ComboBox) live here too, so that a show file chosen on either
// sub-page is the one the other sub-page and the web control see.
#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

#include "sampler/LiveDisplay.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vorix::sampler {

class SamplerSharedControls {
  public:
    // Where the shared controls sit on one sub-page.
    struct Placement {
        QRect showPath;
        QRect chooseShowFile;
        QRect previewMode;
        QRect memo;
        QRect image;
        QPoint masterLevel;  // the label's top left; the track bar hangs below it
    };

    // The controls start on parent; showFolder is the ShowFolder at start-up.
    SamplerSharedControls(QWidget* parent, std::string showFolder);

    // Takes "Master Brightness" (label and track bar, made by the correction controls) into
    // the shared controls.
    void AdoptMasterLevel(QWidget* label, QWidget* trackBar);

    // Moves every shared control onto subPage, at its places there.
    void PlaceOn(QWidget* subPage, const Placement& where);

    // The show folder; choosing a show file on either sub-page makes its folder the show folder.
    const std::string& showFolder() const { return showFolder_; }
    void SetShowFolder(std::string folder) { showFolder_ = std::move(folder); }
    // Lists the show folder's show files into ComboBox_ADC_Path and the show names (for the web
    // control); the selector's text stays and no change is reported.
    void DAC_Fill_Show_ComboBox();
    // The show files of ComboBox_ADC_Path without folder and extension, item by item.
    const std::vector<std::string>& showNames() const { return showNames_; }

    // The preview mode chosen in ComboBox_Sampler_PreviewMode.
    PreviewMode previewMode() const;
    void SetPreviewMode(int index);
    // Image_Sampler shows image (or black); its size is the image control's.
    void ShowPreview(const PreviewImage& image);
    void ClearPreview();
    // A blank preview image of Image_Sampler's size.
    PreviewImage BlankPreview() const;

    QComboBox* showPath() const { return showPath_; }
    QPushButton* chooseShowFile() const { return chooseShowFile_; }
    QComboBox* previewModeBox() const { return previewMode_; }
    QPlainTextEdit* memo() const { return memo_; }
    QLabel* image() const { return image_; }

  private:
    std::string showFolder_;
    std::vector<std::string> showNames_;
    QComboBox* showPath_ = nullptr;
    QPushButton* chooseShowFile_ = nullptr;
    QComboBox* previewMode_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QLabel* image_ = nullptr;
    QWidget* masterLabel_ = nullptr;
    QWidget* masterTrackBar_ = nullptr;
};

}  // namespace vorix::sampler
