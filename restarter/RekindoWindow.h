#pragma once
// The one small window of Rekindo: it stays up for the pause, then runs the launch action once
// and closes, which ends the program.
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;

namespace rekindo {

class RekindoWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPauseMs = 5000;

    // launch runs once, after the pause; whatever it throws is ignored.
    explicit RekindoWindow(std::function<void()> launch, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnPauseOver();

    std::function<void()> launch_;
    QLabel* caption_;
    QTimer* pause_;
};

}  // namespace rekindo
