/*
 * Shows the link statistics of the selected device as text and lets the user ask for their reset.
 * The panel has no periodic timer of its own: it hooks onto one found by name in the window and
 * looks up the device's slot again on each tick and click, so a change of selection needs no
 * notice.
 */
#include "content/pages/NetworkStatsPanel.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "devicelink/DeviceTable.h"
#include "devicelink/LinkStatistics.h"
#include "pagekit/PageHost.h"
#include "platform/Clock.h"

namespace vorix::content {

NetworkStatsPanel::NetworkStatsPanel(pagekit::PageHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo_Network_Stats");
    memo_->setReadOnly(true);
    memo_->setGeometry(0, 0, 500, 160);
    auto* reset = new QPushButton("Reset Statistic", this);
    reset->setObjectName("Button_ResetStatistic");
    reset->setGeometry(0, 166, 120, 28);
    connect(reset, &QPushButton::clicked, this, [this] { ResetStatisticClick(); });
    resize(500, 196);
    // The timer belongs to another page of the window: found once the window is assembled.
    QTimer::singleShot(0, this, [this] { ConnectTimer(); });
}

// Runs from the event loop, after the constructors have returned. Without a window or a timer of
// that name, the memo is not refreshed periodically.
void NetworkStatsPanel::ConnectTimer() {
    QWidget* window = host_.windowWidget();
    if (window == nullptr) {
        return;
    }
    if (auto* timer = window->findChild<QTimer*>("Timer_Network_Stats")) {
        connect(timer, &QTimer::timeout, this, [this] { ShowLinkStatistics(); });
    }
}

void NetworkStatsPanel::ShowLinkStatistics() {
    const int slot = SlotOfDevice(host_.SelectedDevice());
    if (slot == kNoDevice) {
        return;
    }
    memo_->setPlainText(
        QString::fromStdString(LinkStatisticsText(Devices().slots[slot].statistics, MilliTime())));
}

void NetworkStatsPanel::ResetStatisticClick() {
    const int slot = SlotOfDevice(host_.SelectedDevice());
    // kNoDevice is not an index into slots, so it has to be ruled out first.
    if (slot == kNoDevice) {
        return;
    }
    RequestStatisticsReset(Devices().slots[slot].statistics);
}

}  // namespace vorix::content
