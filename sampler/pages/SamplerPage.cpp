#include "sampler/pages/SamplerPage.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "correction/pages/ColorCorrectionPage.h"
#include "pagekit/StartupSettings.h"
#include "sampler/pages/RecorderPage.h"
#include "sampler/pages/ShowPlayerPage.h"

namespace vorix::sampler {
namespace {

constexpr int kPlayer = 0;
constexpr int kRecorder = 1;

}  // namespace

SamplerPage::SamplerPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    subPages_ = AddSubPages("PageControl_ADC_RecPlay", {{"Player", "TabSheet_ADC_Player"},
                                                        {"Recorder", "TabSheet_ADC_Recorder"}});
    subPages_->setCurrentIndex(kPlayer);
    correction::AddGlobalMasterLevel(host, subPages_->widget(kPlayer), 500, 10);
    QTimer* timer = AddTimer("Timer_ADC_Sampler", 40, false);
    player_ = new ShowPlayerPage(host, timer, subPages_->widget(kPlayer));
    connect(player_, &ShowPlayerPage::RecorderAllowed, this, [this](bool allowed) {
        subPages_->setTabVisible(kRecorder, allowed && hasRecorders_);
    });
    QWidget* recorderTab = subPages_->widget(kRecorder);
    auto* layout = new QVBoxLayout(recorderTab);
    recorder_ = new RecorderPage(
        host, *timer,
        [this](bool visible) { subPages_->setTabVisible(kPlayer, visible && hasOutputs_); },
        recorderTab);
    layout->addWidget(recorder_);
    recorder_->SetAudioSource([this] {
        return RecorderPage::ShowAudio{player_->audioFile(), player_->audioOffsetMs()};
    });
    // Leaving the player closes its streams; coming back loads the show again.
    connect(subPages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == kPlayer) {
            player_->Entered();
        } else {
            player_->Left();
        }
    });
}

void SamplerPage::Start() {
    player_->Start();
    recorder_->Start();
    hasOutputs_ = !recorder_->sampler().outputs().empty();
    hasRecorders_ = !recorder_->sampler().recorders().empty();
    subPages_->setTabVisible(kPlayer, hasOutputs_);
    subPages_->setTabVisible(kRecorder, hasRecorders_);
    if (host().settings().startAction == pagekit::kStartActionRecorderAutostart) {
        recorder_->AutoStart();
    }
}

std::optional<bool> SamplerPage::ShownForDevices() const {
    return hasOutputs_ || hasRecorders_;
}

void SamplerPage::Stop() {
    player_->Stop();
    recorder_->Stop();
    Page::Stop();
}

bool SamplerPage::OpensAsDefaultPage(const std::string& name) {
    if (name == pagekit::kDefaultPageSamplerPlayer) {
        subPages_->setCurrentIndex(kPlayer);
        return true;
    }
    if (name == pagekit::kDefaultPageSamplerRecorder) {
        subPages_->setCurrentIndex(kRecorder);
        return true;
    }
    return false;
}

}  // namespace vorix::sampler
