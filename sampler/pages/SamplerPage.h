#pragma once
// The "Sampler" page, sub-pages "Player" and "Recorder", the controls they share (placed on
// the sub-page shown) and the sampler's timer Timer_ADC_Sampler.
#include <memory>

#include "pagekit/Page.h"

class QTabWidget;

namespace vorix::sampler {

class RecorderPage;
class SamplerSharedControls;

class SamplerPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit SamplerPage(pagekit::PageHost& host, QWidget* parent = nullptr);
    ~SamplerPage() override;

    // "Sampler_Player" and "Sampler_Recorder", each with its sub-page.
    bool OpensAsDefaultPage(const std::string& name) override;
    // Fills the lists; the sub-pages show for the roles of the devices found.
    void Start() override;
    // Shown when any device found plays or records samples.
    std::optional<bool> ShownForDevices() const override;
    // The show player stops first (its devices end dark), then the recorder, then the timers.
    void Stop() override;

    RecorderPage& recorder() { return *recorder_; }
    class ShowPlayerPage& player() {
        return *player_;
    }

  private:
    // The sub-page at index is shown: it alone is highlighted, the shared controls move onto it,
    // and "..." has the file popup menu only on the Player.
    void SubPageShown(int index);

    std::unique_ptr<SamplerSharedControls> shared_;
    QTabWidget* subPages_ = nullptr;
    bool hasOutputs_ = false;
    bool hasRecorders_ = false;
    RecorderPage* recorder_ = nullptr;
    class ShowPlayerPage* player_ = nullptr;
};

}  // namespace vorix::sampler
