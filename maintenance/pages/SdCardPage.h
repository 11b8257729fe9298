#pragma once
// The "SD Card" page: the files of a local folder beside the files on the selected device's
// card, copies both ways, deleting and formatting. Everything runs on the window thread; a copy
// or a format blocks it and shows only the covering panel with its progress.
#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/LocalCardFiles.h"
#include "maintenance/RemoteCardFiles.h"
#include "pagekit/Page.h"

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace vorix::maintenance {

class SdCardPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit SdCardPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    // The operator entered the page or selected another device while it is open.
    void Entered() override { TabSheet_SD_CardShow(); }

    void TabSheet_SD_CardShow();
    void Button_SD_LocalPathClick();
    void Button_SD_LocalRefreshClick();
    void Button_SD_RemoteRefreshClick();
    void Button_SDcopyToClick();
    void Button_SDcopyFromClick();
    void Button30Click();
    void Button_SD_FormatClick();
    void CheckListBox_SD_LocalClickCheck();
    void CheckListBox_SD_RemoteClickCheck();
    void Button_SD_LocalInvertClick();
    void Button_SD_RemoteInvertClick();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int SelectedSlotIndex() const;
    std::string LocalFolder() const;
    void SelectionStatus(QListWidget* list, uint64_t& sum, bool remote);
    void ShowPanel(uint64_t bytesToCopy);
    // Panel text and bar after pieceBytes more; repainted at most every 251 ms.
    void PanelProgress(uint32_t pieceBytes);
    void HidePanel();
    void SetStatus(const std::string& text);

    std::vector<LocalCardFile> local_;
    std::vector<RemoteCardFile> remote_;
    uint64_t localSelectedBytes_ = 0;
    uint64_t remoteSelectedBytes_ = 0;

    // The run the covering panel shows.
    uint64_t runBytes_ = 0;
    uint64_t runTotal_ = 0;
    uint32_t lastPanelUpdate_ = 0;

    QLabel* localPath_ = nullptr;
    QLabel* remoteInfo_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* localList_ = nullptr;
    QListWidget* remoteList_ = nullptr;
    QFrame* panel_ = nullptr;
    QLabel* panelText_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace vorix::maintenance
