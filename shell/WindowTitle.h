#pragma once
#include <string>

namespace vorix::shell {

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 38;
inline constexpr const char* kBuildDate = "Dez  8 2020";

// "Tarvis Admin Tool   v1.38       (Dez  8 2020)", or the programming-station title.
std::string WindowTitle(bool batchMode);

}  // namespace vorix::shell
