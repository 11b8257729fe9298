#pragma once
// The link statistics of the selected device on the "Player" page: Memo_Network_Stats,
// rewritten by ShowLinkStatistics on every tick of the window's Timer_Network_Stats (200 ms),
// and "Reset Statistic", which asks the device's worker to start them afresh.
#include <QWidget>

class QPlainTextEdit;

namespace vorix::pagekit {
class PageHost;
}

namespace vorix::content {

class NetworkStatsPanel : public QWidget {
    Q_OBJECT

  public:
    NetworkStatsPanel(pagekit::PageHost& host, QWidget* parent);

    // Rewrites the memo from the selected device's statistics; nothing without a device.
    void ShowLinkStatistics();

  private:
    void ConnectTimer();
    void ResetStatisticClick();

    pagekit::PageHost& host_;
    QPlainTextEdit* memo_ = nullptr;
};

}  // namespace vorix::content
