#include "sampler/pages/SamplerPage.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "correction/pages/ColorCorrectionPage.h"
#include "pagekit/StartupSettings.h"
#include "sampler/pages/RecorderPage.h"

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
    QWidget* recorderTab = subPages_->widget(kRecorder);
    auto* layout = new QVBoxLayout(recorderTab);
    recorder_ = new RecorderPage(
        host, *timer, [this](bool visible) { subPages_->setTabVisible(kPlayer, visible); },
        recorderTab);
    layout->addWidget(recorder_);
}

void SamplerPage::Start() {
    recorder_->Start();
}

void SamplerPage::Stop() {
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
