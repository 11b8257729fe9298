/*
 * Creates the controls that both sampler sub-pages use and moves them from one to the other, so
 * that their contents survive a change of tab. It also keeps the show folder with the list read
 * from it, and turns preview pixels into the picture shown. The image control's size sets the size
 * of blank and black previews, so a placement must come before a preview of the right size can be
 * made.
 */
#include "sampler/pages/SamplerSharedControls.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "sampler/PlayerControls.h"

namespace vorix::sampler {
namespace {

template <class Control>
Control* Make(QWidget* parent, const char* name) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Qt hides a widget when its parent changes, so show is needed after the move. The parent is set
// only if it differs.
void Move(QWidget* control, QWidget* subPage, const QRect& where) {
    if (control->parentWidget() != subPage) {
        control->setParent(subPage);
    }
    control->setGeometry(where);
    control->show();
}

}  // namespace

SamplerSharedControls::SamplerSharedControls(QWidget* parent, std::string showFolder)
    : showFolder_(std::move(showFolder)) {
    showPath_ = Make<QComboBox>(parent, "ComboBox_ADC_Path");
    showPath_->setEditable(true);
    showPath_->lineEdit()->setPlaceholderText("show filename");
    showPath_->setToolTip("show filename");
    chooseShowFile_ = Make<QPushButton>(parent, "Button_SamplerShowFile");
    chooseShowFile_->setText("...");
    previewMode_ = Make<QComboBox>(parent, "ComboBox_Sampler_PreviewMode");
    for (const char* mode : kPreviewModeNames) {
        previewMode_->addItem(QString::fromLatin1(mode));
    }
    previewMode_->setCurrentIndex(kPreviewModeOnStart);
    memo_ = Make<QPlainTextEdit>(parent, "Memo_Sampler");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);  // one figure per line, as written
    image_ = Make<QLabel>(parent, "Image_Sampler");
}

// Until both pointers are set, PlaceOn leaves these two controls out.
void SamplerSharedControls::AdoptMasterLevel(QWidget* label, QWidget* trackBar) {
    masterLabel_ = label;
    masterTrackBar_ = trackBar;
}

void SamplerSharedControls::PlaceOn(QWidget* subPage, const Placement& where) {
    Move(showPath_, subPage, where.showPath);
    Move(chooseShowFile_, subPage, where.chooseShowFile);
    Move(previewMode_, subPage, where.previewMode);
    Move(memo_, subPage, where.memo);
    Move(image_, subPage, where.image);
    // Fixed before ClearPreview below, which makes its black picture in this size.
    image_->setFixedSize(where.image.size());
    if (masterLabel_ != nullptr && masterTrackBar_ != nullptr) {
        // The track bar keeps its place under the label, as the correction controls made it.
        const QPoint below = masterTrackBar_->pos() - masterLabel_->pos();
        // The offset was taken before either control moved. With the label at (0, 0) and the track
        // bar at (0, 20), a masterLevel of (196, 104) puts the bar at (196, 124).
        Move(masterLabel_, subPage, QRect(where.masterLevel, masterLabel_->size()));
        Move(masterTrackBar_, subPage, QRect(where.masterLevel + below, masterTrackBar_->size()));
    }
    ClearPreview();
}

// Clearing the box also empties its edit line, so the text is saved first and put back at the end,
// even if no listed file matches it. Box and showNames_ are filled in the same loop, so an index
// means the same show in both.
void SamplerSharedControls::DAC_Fill_Show_ComboBox() {
    const QString text = showPath_->currentText();
    const QSignalBlocker quiet(showPath_);
    showPath_->clear();
    showNames_.clear();
    for (const std::string& file : ListShowFiles(showFolder_)) {
        showPath_->addItem(QString::fromStdString(file));
        showNames_.push_back(ShowNameOf(file));
    }
    showPath_->setCurrentText(text);
}

PreviewMode SamplerSharedControls::previewMode() const {
    return PreviewModeAt(previewMode_->currentIndex());
}

void SamplerSharedControls::SetPreviewMode(int index) {
    previewMode_->setCurrentIndex(index);
}

PreviewImage SamplerSharedControls::BlankPreview() const {
    PreviewImage blank;
    blank.Clear(image_->width(), image_->height());
    return blank;
}

void SamplerSharedControls::ShowPreview(const PreviewImage& image) {
    // Rows are packed at 4 bytes a pixel, so a width of 256 gives 1024 bytes per row. Format_RGB32
    // ignores the top byte, which is why a pixel of 0 shows as black.
    const QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                         image.height, image.width * 4, QImage::Format_RGB32);
    // The picture only borrows the pixels, which the caller may free or redraw: the pixmap
    // takes a copy of its own (a raster pixmap could otherwise keep pointing at them).
    image_->setPixmap(QPixmap::fromImage(picture.copy()));
}

void SamplerSharedControls::ClearPreview() {
    QPixmap black(image_->size());
    black.fill(Qt::black);
    image_->setPixmap(black);
}

}  // namespace vorix::sampler
