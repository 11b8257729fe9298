#pragma once
// Web addresses open in the default browser through here, so that tests see them instead.
#include <QString>

namespace vorix::pagekit {

class WebLinks {
  public:
    virtual ~WebLinks() = default;
    virtual void Open(const QString& address) = 0;
};

// The opener in use: the desktop's unless a test installed its own.
WebLinks& Links();
// Installs an opener (nullptr: back to the desktop's); returns the one installed before.
WebLinks* InstallWebLinks(WebLinks* links);

}  // namespace vorix::pagekit
