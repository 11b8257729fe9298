/*
 * Joins the player and the recorder into one page with two tabs that share a single set of
 * controls and one timer. A tab change moves the shared controls to the tab shown and tells the
 * player that it was entered or left. Each sub-page can hide the other's tab while it is busy, but
 * a tab shows only if a device with its role was found. Those roles are known once Start has run.
 */
#include "sampler/pages/SamplerPage.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "correction/pages/ColorCorrectionPage.h"
#include "pagekit/StartupSettings.h"
#include "sampler/pages/RecorderPage.h"
#include "sampler/pages/SamplerSharedControls.h"
#include "sampler/pages/ShowPlayerPage.h"

namespace vorix::sampler {
namespace {

// These are tab indexes and must match the order of the AddSubPages list below.
constexpr int kPlayer = 0;
constexpr int kRecorder = 1;

}  // namespace

SamplerPage::SamplerPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    subPages_ = AddSubPages("PageControl_ADC_RecPlay", {{"Player", "TabSheet_ADC_Player"},
                                                        {"Recorder", "TabSheet_ADC_Recorder"}});
    subPages_->setCurrentIndex(kPlayer);
    QWidget* playerTab = subPages_->widget(kPlayer);
    QWidget* recorderTab = subPages_->widget(kRecorder);
    // Made before the sub-pages, since both keep using these controls for as long as they live.
    shared_ = std::make_unique<SamplerSharedControls>(playerTab, host.settings().showFolder);
    correction::AddGlobalMasterLevel(host, playerTab, 0, 0);
    // The correction code creates these two on the player tab; they are found by object name so
    // that they can move between the tabs with the rest.
    shared_->AdoptMasterLevel(playerTab->findChild<QWidget*>("Label_Glb_Master_Lev"),
                              playerTab->findChild<QWidget*>("TrackBar_Glb_Master_Lev"));
    // With an interval of 40 ms, the live display is refreshed about 25 times a second while the
    // timer runs.
    QTimer* timer = AddTimer("Timer_ADC_Sampler", 40, false);
    player_ = new ShowPlayerPage(host, timer, *shared_, playerTab);
    connect(player_, &ShowPlayerPage::RecorderAllowed, this, [this](bool allowed) {
        subPages_->setTabVisible(kRecorder, allowed && hasRecorders_);
    });
    recorder_ = new RecorderPage(
        host, *timer, *shared_,
        [this](bool visible) { subPages_->setTabVisible(kPlayer, visible && hasOutputs_); },
        recorderTab);
    recorder_->SetAudioSource([this] {
        return RecorderPage::ShowAudio{player_->audioFile(), player_->audioOffsetMs()};
    });
    // "..." acts as the sub-page shown says.
    connect(shared_->chooseShowFile(), &QPushButton::clicked, this, [this] {
        if (subPages_->currentIndex() == kPlayer) {
            player_->ChooseShowFile();
        } else {
            recorder_->ChooseShowFile();
        }
    });
    connect(shared_->chooseShowFile(), &QPushButton::customContextMenuRequested, this,
            [this](const QPoint& at) { player_->ShowFileMenu(at); });
    // The player tab was selected before the signal below was connected, so the first placing has
    // to be done by hand.
    SubPageShown(kPlayer);
    // Leaving the player closes its streams; coming back loads the show again.
    connect(subPages_, &QTabWidget::currentChanged, this, [this](int index) {
        SubPageShown(index);
        if (index == kPlayer) {
            player_->Entered();
        } else {
            player_->Left();
        }
    });
}

SamplerPage::~SamplerPage() {
    // The sub-pages use the shared controls up to their end.
    delete player_;
    delete recorder_;
}

void SamplerPage::SubPageShown(int index) {
    for (int i = 0; i < subPages_->count(); ++i) {
        const bool highlighted = i == index;
        subPages_->widget(i)->setProperty("highlighted", highlighted);
        // An invalid QColor returns the tab text to its default colour.
        subPages_->tabBar()->setTabTextColor(
            i, highlighted ? subPages_->palette().color(QPalette::Highlight) : QColor());
    }
    if (index == kPlayer) {
        shared_->PlaceOn(subPages_->widget(kPlayer), ShowPlayerPage::SharedPlacement());
        shared_->chooseShowFile()->setContextMenuPolicy(Qt::CustomContextMenu);
    } else if (index == kRecorder) {
        shared_->PlaceOn(subPages_->widget(kRecorder), RecorderPage::SharedPlacement());
        shared_->chooseShowFile()->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// The recorder's sampler holds the device lists, so the flags can be read only after its Start.
// The automatic recording comes last, when lists, receiver and tabs are ready.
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

// False until Start has filled the flags.
std::optional<bool> SamplerPage::ShownForDevices() const {
    return hasOutputs_ || hasRecorders_;
}

void SamplerPage::Stop() {
    player_->Stop();
    recorder_->Stop();
    Page::Stop();
}

// Selecting another tab emits currentChanged, so the shared controls move and the player is told
// without further calls here. An unknown name changes nothing and returns false.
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
