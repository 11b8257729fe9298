/*
 * Carries a web command from the server thread to the window thread and the player's view back.
 * Serve stores the command under the mutex, posts RunHandedOver to the window thread's event queue
 * and sleeps. RunHandedOver works the player page through PlayerPageControls, stores the view and
 * wakes the sleeper. handedOver_ marks a command that still waits for its answer; closed_ ends the
 * wait and turns later commands away.
 */
#include "shell/window/WebControl.h"

#include <QSlider>
#include <QTimer>

#include "pagekit/NestedLoop.h"
#include "sampler/pages/ShowPlayerPage.h"

namespace vorix::shell {
namespace {

// How often a command waiting for a nested loop to end looks again.
constexpr int kNestedLoopRetryMs = 20;

class PlayerPageControls final : public webcontrol::PlayerControls {
  public:
    explicit PlayerPageControls(sampler::ShowPlayerPage& page) : page_(page) {}
    void SelectShow(int index) override { page_.SelectShow(index); }
    void ClickPlay() override { page_.ClickPlay(); }
    void ClickStop() override { page_.ClickStop(); }
    int Volume() const override { return page_.volumeBar()->value(); }
    void SetVolume(int position) override { page_.volumeBar()->setValue(position); }
    int Position() const override { return page_.positionBar()->value(); }
    void SetPosition(int position) override { page_.positionBar()->setValue(position); }
    webcontrol::PlayerView View() const override {
        return {page_.showNames(), page_.volumeBar()->value()};
    }

  private:
    sampler::ShowPlayerPage& page_;
};

}  // namespace

WebControlBridge::WebControlBridge(sampler::ShowPlayerPage& player, QObject* parent)
    : QObject(parent), player_(player) {}

std::optional<webcontrol::PlayerView> WebControlBridge::Serve(std::optional<int> command) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) {
        return std::nullopt;
    }
    command_ = command;
    result_.reset();
    handedOver_ = true;
    QMetaObject::invokeMethod(
        this, [this] { RunHandedOver(); }, Qt::QueuedConnection);
    // Waiting gives the mutex up, which RunHandedOver and Close need to report anything. The
    // condition is checked again at each wake-up, since a condition variable may also wake without
    // a notify.
    done_.wait(lock, [this] { return !handedOver_ || closed_; });
    handedOver_ = false;
    return closed_ ? std::nullopt : std::exchange(result_, std::nullopt);
}

void WebControlBridge::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    done_.notify_all();
}

void WebControlBridge::RunHandedOver() {
    if (pagekit::InNestedLoop()) {
        // A handler further up this thread's stack is still half-way through.
        QTimer::singleShot(kNestedLoopRetryMs, this, [this] { RunHandedOver(); });
        return;
    }
    std::optional<int> command;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!handedOver_ || closed_) {
            return;
        }
        command = command_;
    }
    // The mutex is free while the page works: a Close called from one of its handlers would
    // otherwise lock it twice on one thread.
    PlayerPageControls controls(player_);
    if (command) {
        webcontrol::RunCommand(*command, controls);
    }
    // Read after the command, so the answer shows its effect.
    webcontrol::PlayerView view = controls.View();
    const std::lock_guard<std::mutex> lock(mutex_);
    result_ = std::move(view);
    handedOver_ = false;
    done_.notify_all();
}

}  // namespace vorix::shell
