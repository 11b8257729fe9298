#pragma once
// The web control's side in the window: the hand-over that runs the server thread's commands
// on the window thread, one at a time, never inside a nested event loop (a message box, a file
// dialog, a long run yielding to the window), and the sampler player's controls they drive.
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "webcontrol/PlayerCommands.h"

namespace vorix::sampler {
class ShowPlayerPage;
}

namespace vorix::shell {

class WebControlBridge final : public QObject, public webcontrol::WindowCommands {
    Q_OBJECT

  public:
    WebControlBridge(sampler::ShowPlayerPage& player, QObject* parent = nullptr);

    // Server thread: hands the command over, waits until the window thread has run it and read
    // the player's view. Empty once the bridge is closed.
    std::optional<webcontrol::PlayerView> Serve(std::optional<int> command) override;
    // Window thread: a command waiting now or later runs no more; the server may then stop.
    void Close();

  private:
    void RunHandedOver();  // window thread

    sampler::ShowPlayerPage& player_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool closed_ = false;                           // guarded by mutex_
    bool handedOver_ = false;                       // guarded by mutex_
    std::optional<int> command_;                    // guarded by mutex_
    std::optional<webcontrol::PlayerView> result_;  // guarded by mutex_
};

}  // namespace vorix::shell
