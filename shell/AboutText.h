#pragma once

namespace vorix::shell {

// The read-only text of the About page.
inline constexpr const char* kAboutText =
    "VorixNET - administration, test and playback tool for Vorix network laser interfaces.\n"
    "\n"
    "Laser projectors can emit radiation that is hazardous to the eyes and skin. Operate them\n"
    "only in accordance with the laser safety regulations that apply where you use them, with\n"
    "a responsible laser safety officer present, and never into an audience unless the show has\n"
    "been measured and approved for it.\n"
    "\n"
    "This software is provided as is, without any warranty. The maker is not liable for damage\n"
    "caused by its use.\n";

}  // namespace vorix::shell
