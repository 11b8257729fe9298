/*
 * Pairs a check list of local files with one of card files and runs copies, deletion and
 * formatting on the checked rows. Row n of a list always stands for entry n of local_ or remote_:
 * a refresh rebuilds both together, and the rest of the code indexes the vectors by row number. A
 * copy adds up the checked sizes, covers the page with the panel, handles the rows in order,
 * unchecks each success and then refreshes the receiving side. The refresh handlers write their
 * own status line, so an operation sets its result text after them.
 */
#include "maintenance/pages/SdCardPage.h"

#include <algorithm>

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "devicelink/CommandResults.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/SdCardCommands.h"
#include "maintenance/CardFileCopy.h"
#include "maintenance/CardNames.h"
#include "maintenance/CardPageTexts.h"
#include "maintenance/CardVariant.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "platform/Clock.h"

namespace vorix::maintenance {
namespace {

constexpr uint32_t kPanelUpdateMs = 251;
// The bar counts thousandths of the run instead of bytes, since QProgressBar holds an int and a
// 64-bit byte total may not fit.
constexpr int kProgressSteps = 1000;
constexpr const char* kPanelText = "SD card operation in progress. Please wait...";
constexpr const char* kCopyFailedText =
    "Failed to copy some files. Check for selected entries in file list and retry.";

QLabel* AddLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, 18);
    return label;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* text, const char* hint,
                       QRect where) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(where);
    if (hint != nullptr) {
        button->setToolTip(QString::fromLatin1(hint));
    }
    return button;
}

QListWidget* AddCheckList(QWidget* parent, const char* name, QRect where) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(where);
    return list;
}

// The item joins the list as soon as it is constructed, so the flag and check changes below
// already raise itemChanged; callers block the list's signals around this. Without ItemIsEnabled
// the operator cannot tick the row and InvertEnabled passes it over, so an unselectable file stays
// unchecked and out of every copy.
QListWidgetItem* AddCheckItem(QListWidget* list, const std::string& text, bool selectable) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), list);
    item->setFlags(selectable ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable
                              : Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

bool IsChecked(const QListWidget* list, int row) {
    return list->item(row)->checkState() == Qt::Checked;
}

// The card takes paths without the leading "/", which leaves the most room for the folders.
std::string RequestPath(const std::string& path) {
    return std::string(CardRequestPath(path));
}

}  // namespace

SdCardPage::SdCardPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    AddLabel(this, "Label5", "Local Disk:", 8, 4, 200);
    localPath_ = AddLabel(this, "Label_SD_LocalPath", "Local Disk: ", 8, 24, 270);
    localList_ = AddCheckList(this, "CheckListBox_SD_Local", {8, 46, 300, 320});
    localList_->setToolTip(
        "Local files. Only ILDA file names consisting of 3 digits are selectable.");
    AddLabel(this, "Label3", "Remote SD Card:", 372, 4, 200);
    remoteInfo_ = AddLabel(this, "Label_SD_RemoteInfo", "Remote SD Card:", 372, 24, 300);
    remoteList_ = AddCheckList(this, "CheckListBox_SD_Remote", {372, 46, 300, 320});
    status_ = AddLabel(this, "Label_SD_Status", "Status: no SD card", 8, 406, 664);

    auto* pathButton = AddButton(this, "Button_SD_LocalPath", "...", "Select path on local disk",
                                 {282, 20, 26, 24});
    auto* localRefresh = AddButton(
        this, "Button_SD_LocalRefresh", "refresh",
        "Refresh file list of local disk. Only  short filenames (8.3) can be selected for copying.",
        {8, 372, 90, 26});
    auto* localInvert =
        AddButton(this, "Button_SD_LocalInvert", "invert selection", nullptr, {188, 372, 120, 26});
    auto* remoteRefresh = AddButton(this, "Button_SD_RemoteRefresh", "refresh",
                                    "Refresh file list of remote SD card", {372, 372, 90, 26});
    auto* remoteInvert =
        AddButton(this, "Button_SD_RemoteInvert", "invert selection", nullptr, {552, 372, 120, 26});
    auto* copyTo =
        AddButton(this, "Button_SDcopyTo", ">>",
                  "Copy selected files from local disk to remote SD card", {320, 110, 40, 30});
    auto* copyFrom =
        AddButton(this, "Button_SDcopyFrom", "<<",
                  "Copy selected files from remote SD card to local disk", {320, 150, 40, 30});
    auto* remove =
        AddButton(this, "Button30", "X", "Delete selected files from SD card", {320, 210, 40, 30});
    auto* format =
        AddButton(this, "Button_SD_Format", "!", "Format remote SD card", {320, 270, 40, 30});
    format->setStyleSheet("color: red; font-weight: bold;");

    // The text and the bar are children of the panel, so showing, raising or hiding the panel
    // takes them along.
    panel_ = new QFrame(this);
    panel_->setObjectName("Panel_SD");
    panel_->setAutoFillBackground(true);
    panel_->setFrameShape(QFrame::Panel);
    panelText_ = new QLabel(QString::fromLatin1(kPanelText), panel_);
    panelText_->setAlignment(Qt::AlignCenter);
    progress_ = new QProgressBar(panel_);
    progress_->setObjectName("ProgressBar_SD");
    progress_->setRange(0, kProgressSteps);
    panel_->hide();

    connect(pathButton, &QPushButton::clicked, this, [this] { Button_SD_LocalPathClick(); });
    connect(localRefresh, &QPushButton::clicked, this, [this] { Button_SD_LocalRefreshClick(); });
    connect(remoteRefresh, &QPushButton::clicked, this, [this] { Button_SD_RemoteRefreshClick(); });
    connect(localInvert, &QPushButton::clicked, this, [this] { Button_SD_LocalInvertClick(); });
    connect(remoteInvert, &QPushButton::clicked, this, [this] { Button_SD_RemoteInvertClick(); });
    connect(copyTo, &QPushButton::clicked, this, [this] { Button_SDcopyToClick(); });
    connect(copyFrom, &QPushButton::clicked, this, [this] { Button_SDcopyFromClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { Button30Click(); });
    connect(format, &QPushButton::clicked, this, [this] { Button_SD_FormatClick(); });
    // Only the operator's check marks reach here: the page changes them with signals blocked.
    connect(localList_, &QListWidget::itemChanged, this,
            [this] { CheckListBox_SD_LocalClickCheck(); });
    connect(remoteList_, &QListWidget::itemChanged, this,
            [this] { CheckListBox_SD_RemoteClickCheck(); });
}

// Looks the device up anew on each call, so a handler acts on the selection of that moment.
// Callers compare the result with kNoDevice before using it as a slot.
int SdCardPage::SelectedSlotIndex() const {
    return SlotOfDevice(host().SelectedDevice());
}

// The label's text is the only record of the chosen folder. TabSheet_SD_CardShow must therefore
// replace the initial caption with a real path before anything is listed or copied.
std::string SdCardPage::LocalFolder() const {
    return localPath_->text().toStdString();
}

void SdCardPage::SetStatus(const std::string& text) {
    status_->setText(QString::fromStdString(text));
}

// Each entry starts again from the process's current directory. The path has to be set before the
// local refresh, which reads it back from the label, and the remote refresh runs last, so its
// status text is the one that remains.
void SdCardPage::TabSheet_SD_CardShow() {
    localPath_->setText(QDir::currentPath());
    Button_SD_LocalRefreshClick();
    Button_SD_RemoteRefreshClick();
}

void SdCardPage::Button_SD_LocalPathClick() {
    const QString chosen = pagekit::Dialogs().FolderName(host().windowWidget(), localPath_->text());
    // An empty answer means no folder was chosen; the path, the list and its check marks then stay
    // as they are.
    if (!chosen.isEmpty()) {
        localPath_->setText(chosen);
        Button_SD_LocalRefreshClick();
    }
}

// Rebuilds local_ and its list as a pair from the folder in the label. Every row comes back
// unchecked, so a caller that still needs the check marks must read them first.
void SdCardPage::Button_SD_LocalRefreshClick() {
    local_ = ListLocalCardFiles(LocalFolder());
    {
        // Without the block, each row being added would run the selection handler while the list
        // is only partly filled. The scope ends before the status is set, so signals are live
        // again by then.
        const QSignalBlocker quiet(localList_);
        localList_->clear();
        for (const LocalCardFile& file : local_) {
            AddCheckItem(localList_, CardListItemText(file.name, file.size),
                         IsSelectableLocalName(file.name));
        }
    }
    SetStatus("Local file list updated.");
}

// Rebuilds remote_ and its list from the selected device, then asks for the free space. Without a
// device neither is touched, so rows and entries still match.
void SdCardPage::Button_SD_RemoteRefreshClick() {
    const int slot = SelectedSlotIndex();
    if (slot != kNoDevice) {
        remote_.clear();
        // A device whose variant is not known (no card, no answer) gets an empty list.
        const CardVariant variant = CardVariantOf(slot);
        if (variant.variant != 0) {
            remote_ = ListRemoteCardFiles(slot, variant.variant).files;
        }
        {
            const QSignalBlocker quiet(remoteList_);
            remoteList_->clear();
            for (const RemoteCardFile& file : remote_) {
                AddCheckItem(remoteList_, CardListItemText(RequestPath(file.path), file.size),
                             true);
            }
        }
        uint32_t freeClusters = 0;
        uint32_t sectorsPerCluster = 0;
        uint32_t clusters = 0;
        // The free space is asked for even when the variant is unknown, because this answer is
        // what tells a missing card from other failures. Success shows the file count and space,
        // kFileNoCard the red notice, and any other result the plain caption.
        const int result = SD_GetFree(slot, freeClusters, sectorsPerCluster, clusters);
        if (result == kFileSuccess) {
            // Removes the red that an earlier answer without a card may have left on the label.
            remoteInfo_->setStyleSheet(QString());
            remoteInfo_->setText(QString::fromStdString(CardFreeSpaceText(
                static_cast<int>(remote_.size()), freeClusters, sectorsPerCluster, clusters)));
        } else if (result == kFileNoCard) {
            remoteInfo_->setStyleSheet("color: red;");
            remoteInfo_->setText(QString::fromLatin1(kNoCardText));
        } else {
            remoteInfo_->setStyleSheet(QString());
            remoteInfo_->setText(QStringLiteral("Remote SD Card:"));
        }
    }
    SetStatus("Remote file list updated.");
}

// Adds up the checked rows and reports them. The remote flag must match the list passed in, as it
// picks the vector the row numbers index. With files of 1000 and 500 bytes checked among 8 rows,
// sum becomes 1500 and the status gets 2, 8 and 1500. Without a device, sum keeps its previous
// value.
void SdCardPage::SelectionStatus(QListWidget* list, uint64_t& sum, bool remote) {
    if (SelectedSlotIndex() == kNoDevice) {
        return;
    }
    int checked = 0;
    uint64_t bytes = 0;
    for (int row = 0; row < list->count(); ++row) {
        if (IsChecked(list, row)) {
            ++checked;
            bytes += remote ? remote_[static_cast<size_t>(row)].size
                            : local_[static_cast<size_t>(row)].size;
        }
    }
    sum = bytes;
    SetStatus(CardSelectionText(checked, list->count(), bytes));
}

void SdCardPage::CheckListBox_SD_LocalClickCheck() {
    SelectionStatus(localList_, localSelectedBytes_, false);
}

void SdCardPage::CheckListBox_SD_RemoteClickCheck() {
    SelectionStatus(remoteList_, remoteSelectedBytes_, true);
}

namespace {

void InvertEnabled(QListWidget* list) {
    const QSignalBlocker quiet(list);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // Disabled rows are local names that may not be copied; flipping them would check them and
        // put them into the next run.
        if (item->flags().testFlag(Qt::ItemIsEnabled)) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    }
}

}  // namespace

void SdCardPage::Button_SD_LocalInvertClick() {
    InvertEnabled(localList_);
}

void SdCardPage::Button_SD_RemoteInvertClick() {
    InvertEnabled(remoteList_);
}

// Keeps the panel over the whole page, including while a resize arrives with it shown. The text
// and bar are placed only here, around the middle: for a page of 680 by 400 the text starts at y
// 170, and the bar at x 170, y 204 with a width of 340.
void SdCardPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    panel_->setGeometry(rect());
    panelText_->setGeometry(0, rect().height() / 2 - 30, rect().width(), 24);
    progress_->setGeometry(rect().width() / 4, rect().height() / 2 + 4, rect().width() / 2, 20);
}

// Starts a run by resetting the counters that PanelProgress advances, so it must come before the
// first piece is reported. A total of 0 suits work that reports no pieces, such as formatting.
void SdCardPage::ShowPanel(uint64_t bytesToCopy) {
    runBytes_ = 0;
    runTotal_ = bytesToCopy;
    lastPanelUpdate_ = MilliTime();
    panelText_->setText(QString::fromLatin1(kPanelText));
    progress_->setValue(0);
    panel_->setGeometry(rect());
    panel_->raise();
    panel_->show();
    // Paints at once. The run that follows blocks the event loop, so a merely scheduled paint
    // would not appear until the work was over.
    panel_->repaint();
}

void SdCardPage::PanelProgress(uint32_t pieceBytes) {
    // Counted before the time check, so pieces that arrive between two repaints still show up in
    // the next one.
    runBytes_ += pieceBytes;
    if (MilliTime() - lastPanelUpdate_ < kPanelUpdateMs) {
        return;
    }
    lastPanelUpdate_ = MilliTime();
    // The text follows the selection's sum, the bar the files of this run.
    panelText_->setText(QString::fromStdString(CardPanelText(runBytes_, localSelectedBytes_)));
    // With 300000 of 1200000 bytes done the bar stands at 300000 * 1000 / 1200000 = 250. The cap
    // keeps it at 1000 if more bytes are reported than the sizes promised, and an empty total
    // shows a full bar instead of dividing by zero.
    progress_->setValue(runTotal_ == 0 ? kProgressSteps
                                       : static_cast<int>(std::min<uint64_t>(runBytes_, runTotal_) *
                                                          kProgressSteps / runTotal_));
    panel_->repaint();
    SleepMs(1);
}

void SdCardPage::HidePanel() {
    panel_->hide();
}

// Goes through the rows twice: first to total the checked sizes for the bar, then to copy. A file
// that fails keeps its check mark, so pressing the button again retries just the ones left over.
void SdCardPage::Button_SDcopyToClick() {
    const int slot = SelectedSlotIndex();
    if (slot == kNoDevice) {
        SetStatus(CardCopyText(0, 0, 0, 0, 0));
        return;
    }
    // Summed afresh from the check marks, because localSelectedBytes_ changes only when the
    // operator ticks a row and a device is selected.
    uint64_t runTotal = 0;
    for (int row = 0; row < localList_->count(); ++row) {
        if (IsChecked(localList_, row)) {
            runTotal += local_[static_cast<size_t>(row)].size;
        }
    }
    ShowPanel(runTotal);
    const uint32_t start = MilliTime();
    const uint8_t variant = CardVariantOf(slot).variant;
    const std::string folder = LocalFolder();
    int selected = 0;
    int copied = 0;
    int failedAttempts = 0;
    uint64_t selectedBytes = 0;
    const CardCopyProgress progress = [this](uint32_t bytes) { PanelProgress(bytes); };
    for (int row = 0; row < localList_->count(); ++row) {
        if (!IsChecked(localList_, row)) {
            continue;
        }
        const LocalCardFile& file = local_[static_cast<size_t>(row)];
        ++selected;
        selectedBytes += file.size;
        // The card's root takes the file under its local name.
        const CardCopyResult result =
            variant == 0
                ? CardCopyResult{}
                : CopyFileToCard(slot, variant, folder + "/" + file.name, file.name, progress);
        failedAttempts += result.failedAttempts;
        if (result.copied) {
            // Unblocked, the change would run SelectionStatus, which would lower
            // localSelectedBytes_ in the middle of the run and overwrite the status line.
            const QSignalBlocker quiet(localList_);
            localList_->item(row)->setCheckState(Qt::Unchecked);
            ++copied;
        }
    }
    HidePanel();
    // Taken before the refresh, so that listing the card does not count towards the copy time.
    const int64_t milliseconds = static_cast<int64_t>(MilliTime() - start);
    // Only the card's list is rebuilt, which leaves the marks on the failed local rows in place
    // for a retry.
    Button_SD_RemoteRefreshClick();
    SetStatus(CardCopyText(copied, selected, selectedBytes, milliseconds, failedAttempts));
    if (copied < selected) {
        pagekit::ShowError(host().windowWidget(), QString::fromLatin1(kCopyFailedText));
    }
}

// Mirrors the copy to the card, but without a device it falls through with zero counts and still
// refreshes the local list and reports. The size passed along with each path is the one from the
// last card listing.
void SdCardPage::Button_SDcopyFromClick() {
    const int slot = SelectedSlotIndex();
    int selected = 0;
    int copied = 0;
    uint64_t bytesRead = 0;
    int64_t milliseconds = 0;
    if (slot != kNoDevice) {
        uint64_t runTotal = 0;
        for (int row = 0; row < remoteList_->count(); ++row) {
            if (IsChecked(remoteList_, row)) {
                runTotal += remote_[static_cast<size_t>(row)].size;
            }
        }
        ShowPanel(runTotal);
        const uint32_t start = MilliTime();
        const uint8_t variant = CardVariantOf(slot).variant;
        const std::string folder = LocalFolder();
        const CardCopyProgress progress = [this](uint32_t bytes) { PanelProgress(bytes); };
        for (int row = 0; row < remoteList_->count(); ++row) {
            if (!IsChecked(remoteList_, row)) {
                continue;
            }
            const RemoteCardFile& file = remote_[static_cast<size_t>(row)];
            ++selected;
            // Addressed by its path, so that a file in a folder is the one read; a name that
            // cannot be a plain local name fails before anything is written.
            const CardCopyResult result =
                variant == 0 ? CardCopyResult{}
                             : CopyFileFromCard(slot, variant, RequestPath(file.path), file.size,
                                                folder, file.name, progress);
            // Adds the bytes the result reports, also for a file that failed, whereas the copy to
            // the card reports the full sizes of the selected files.
            bytesRead += result.bytes;
            if (result.copied) {
                const QSignalBlocker quiet(remoteList_);
                remoteList_->item(row)->setCheckState(Qt::Unchecked);
                ++copied;
            }
        }
        HidePanel();
        milliseconds = static_cast<int64_t>(MilliTime() - start);
    }
    // The local side received the files, so it is the one listed again; remote rows that failed
    // stay checked.
    Button_SD_LocalRefreshClick();
    SetStatus(CardCopyText(copied, selected, bytesRead, milliseconds, kNoAttemptCount));
    if (copied < selected) {
        pagekit::ShowError(host().windowWidget(), QString::fromLatin1(kCopyFailedText));
    }
}

// Asks first, then deletes the checked rows one by one. A failure does not stop the loop; it only
// leaves deleted below checked, so 2 successes out of 3 rows are reported as 2 and 3.
void SdCardPage::Button30Click() {
    if (pagekit::Messages().Show(
            host().windowWidget(), QStringLiteral("Delete Files"),
            QStringLiteral(
                "Do you really want to delete the selected files from the remote SD card?"),
            pagekit::MessageButtons::YesNo) != pagekit::MessageAnswer::Yes) {
        return;
    }
    const int slot = SelectedSlotIndex();
    int checked = 0;
    int deleted = 0;
    if (slot != kNoDevice) {
        // No row is removed inside the loop, which keeps the row numbers in step with remote_
        // until the refresh rebuilds both.
        for (int row = 0; row < remoteList_->count(); ++row) {
            if (!IsChecked(remoteList_, row)) {
                continue;
            }
            ++checked;
            // By its path: a file in a folder is never mistaken for a root file of its name,
            // and a path too long for the request fails that file.
            const std::string path = RequestPath(remote_[static_cast<size_t>(row)].path);
            if (SD_Delete(slot, path.c_str()) == kFileSuccess) {
                ++deleted;
            }
        }
    }
    Button_SD_RemoteRefreshClick();
    SetStatus(CardDeleteText(deleted, checked));
}

// Nothing is sent to the card until the question is answered with Yes and a device is selected.
void SdCardPage::Button_SD_FormatClick() {
    if (pagekit::Messages().Show(
            host().windowWidget(), QStringLiteral("Format SD Card"),
            QStringLiteral(
                "Do you really want to format the remote SD card? This will delete all data on "
                "it!"),
            pagekit::MessageButtons::YesNo) != pagekit::MessageAnswer::Yes) {
        return;
    }
    const int slot = SelectedSlotIndex();
    if (slot == kNoDevice) {
        return;
    }
    // SD_Format takes no progress callback, so the bar stays at 0 and the panel only covers the
    // page.
    ShowPanel(0);
    const uint32_t start = MilliTime();
    const int result = SD_Format(slot);
    const int64_t milliseconds = static_cast<int64_t>(MilliTime() - start);
    // The panel stays up while the card is listed again, but the time was taken before, so the
    // reported duration is that of the format alone. The format's text goes last, over the
    // refresh's own status.
    Button_SD_RemoteRefreshClick();
    HidePanel();
    SetStatus(CardFormatText(result, milliseconds));
}

}  // namespace vorix::maintenance
