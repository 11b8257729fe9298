/*
 * Implements what the pages have in common: their design name and caption, their timers and their
 * sub-pages. Timers made by AddTimer are collected in timers_, which is how Stop reaches them all.
 * Device selection and the default-page question have neutral answers here that a page may
 * override.
 */
#include "pagekit/Page.h"

#include <QTabWidget>
#include <QTimer>

namespace vorix::pagekit {
namespace {

// The page area of the window's page control, less a margin.
constexpr int kSubPagesWidth = 684;
constexpr int kSubPagesHeight = 433;

}  // namespace

Page::Page(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {}

void Page::SetDesign(const char* designName, const char* caption) {
    setObjectName(QString::fromLatin1(designName));
    caption_ = QString::fromLatin1(caption);
}

// An override has to call this as well, or the page's timers keep running.
void Page::Stop() {
    for (QTimer* timer : timers_) {
        timer->stop();
    }
}

void Page::DeviceSelected(const DeviceSlot&, const DeviceSelectionView&) {}

bool Page::OpensAsDefaultPage(const std::string&) {
    return false;
}

QTimer* Page::AddTimer(const char* designName, int intervalMs, bool enabledAtStart) {
    // The page is the parent and deletes the timer; timers_ only refers to it.
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(designName));
    timer->setInterval(intervalMs);
    if (enabledAtStart) {
        timer->start();
    }
    timers_.push_back(timer);
    return timer;
}

QTabWidget* Page::AddSubPages(const char* designName,
                              std::initializer_list<std::pair<const char*, const char*>> subPages) {
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QString::fromLatin1(designName));
    tabs->setGeometry(4, 4, kSubPagesWidth, kSubPagesHeight);
    for (const auto& [caption, pageName] : subPages) {
        // Created without a parent because addTab hands it to the tab widget, which belongs to the
        // page.
        auto* subPage = new QWidget;
        subPage->setObjectName(QString::fromLatin1(pageName));
        tabs->addTab(subPage, QString::fromLatin1(caption));
    }
    return tabs;
}

}  // namespace vorix::pagekit
