/*
 * Hands out the opener for web addresses: the installed one, or the static desktop opener while
 * the installed pointer is null.
 */
#include "pagekit/WebLinks.h"

#include <QDesktopServices>
#include <QUrl>

namespace vorix::pagekit {
namespace {

class DesktopLinks final : public WebLinks {
  public:
    void Open(const QString& address) override { QDesktopServices::openUrl(QUrl(address)); }
};

DesktopLinks desktopLinks;
WebLinks* installed = nullptr;  // window thread only

}  // namespace

WebLinks& Links() {
    return installed != nullptr ? *installed : desktopLinks;
}

// The pointer is only borrowed, so the opener must outlive its installation.
WebLinks* InstallWebLinks(WebLinks* links) {
    WebLinks* before = installed;
    installed = links;
    return before;
}

}  // namespace vorix::pagekit
