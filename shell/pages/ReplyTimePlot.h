#pragma once
// The selected device's reply-time histogram as bars, one per bucket, with its bound below.
#include <QWidget>
#include <array>
#include <cstdint>

namespace vorix::shell {

class ReplyTimePlot : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kBuckets = 15;
    explicit ReplyTimePlot(QWidget* parent = nullptr);

    void SetBuckets(const std::array<uint32_t, kBuckets>& bounds,
                    const std::array<uint32_t, kBuckets>& counts);
    const std::array<uint32_t, kBuckets>& counts() const { return counts_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<uint32_t, kBuckets> bounds_{};
    std::array<uint32_t, kBuckets> counts_{};
};

}  // namespace vorix::shell
