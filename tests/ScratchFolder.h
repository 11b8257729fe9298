#pragma once
// A fresh folder under the temporary directory for one test, removed with everything in it
// when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vorix::testing {

class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix = "vorix") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX"));
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace vorix::testing
