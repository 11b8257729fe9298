/*
 * Draws a row of labelled bars from two parallel arrays. SetBuckets stores copies and requests a
 * repaint, and paintEvent later computes the layout afresh from the current widget size, so
 * resizing needs no extra state.
 */
#include "shell/pages/ReplyTimePlot.h"

#include <QPainter>
#include <algorithm>

namespace vorix::shell {

ReplyTimePlot::ReplyTimePlot(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 120);
}

void ReplyTimePlot::SetBuckets(const std::array<uint32_t, kBuckets>& bounds,
                               const std::array<uint32_t, kBuckets>& counts) {
    bounds_ = bounds;
    counts_ = counts;
    update();
}

void ReplyTimePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const int labelHeight = fontMetrics().height();
    const int plotHeight = height() - labelHeight - 4;
    // The floor of 1 keeps the division below defined when every count is zero.
    const uint32_t highest =
        std::max<uint32_t>(1, *std::max_element(counts_.begin(), counts_.end()));
    const double slot = static_cast<double>(width()) / kBuckets;
    for (int i = 0; i < kBuckets; ++i) {
        const int left = static_cast<int>(i * slot) + 1;
        const int barWidth = std::max(1, static_cast<int>(slot) - 2);
        // The tallest bar stops one text line below the top, leaving room for its count. With a
        // highest count of 50, a count of 25 gets half that height.
        const int barHeight = static_cast<int>(static_cast<double>(counts_[i]) / highest *
                                               (plotHeight - labelHeight));
        painter.fillRect(left, plotHeight - barHeight, barWidth, barHeight, palette().highlight());
        if (counts_[i] != 0) {
            painter.drawText(
                QRect(left, plotHeight - barHeight - labelHeight, barWidth, labelHeight),
                Qt::AlignCenter, QString::number(counts_[i]));
        }
        // A bound of 1000000 or more is shown as open-ended.
        const QString bound = bounds_[i] >= 1000000 ? QString("more") : QString::number(bounds_[i]);
        painter.drawText(QRect(left, plotHeight + 2, barWidth, labelHeight), Qt::AlignCenter,
                         bound);
    }
}

}  // namespace vorix::shell
