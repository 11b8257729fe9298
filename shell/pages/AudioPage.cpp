/*
 * Ties a 20 ms timer to the page being active: Entered starts it, Leaving stops it.
 */
#include "shell/pages/AudioPage.h"

#include <QTimer>

namespace vorix::shell {

AudioPage::AudioPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    timer1_ = AddTimer("Timer1", 20, false);
}

void AudioPage::Entered() {
    timer1_->start();
}

void AudioPage::Leaving() {
    timer1_->stop();
}

}  // namespace vorix::shell
