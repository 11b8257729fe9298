#include "content/pages/PlayerPage.h"

#include "content/pages/NetworkStatsPanel.h"

#include <QComboBox>

#include "content/PlayerShowList.h"

namespace vorix::content {

PlayerPage::PlayerPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    shows_ = new QComboBox(this);
    shows_->setObjectName("ComboBox_VorixFrames");
    shows_->setGeometry(8, 8, 500, 24);
    AddTimer("Timer_Player", 100, false);
    // The selected device's link statistics and their reset.
    (new NetworkStatsPanel(host, this))->move(8, 40);
}

void PlayerPage::Start() {
    shows_->clear();
    shows_->addItem(QString::fromLatin1(kNoShowSelected));
    for (const std::string& path : ShowFilesWithPrefix(host().settings().playerShowFolder)) {
        shows_->addItem(QString::fromStdString(path));
    }
    shows_->setCurrentIndex(0);
}

}  // namespace vorix::content
