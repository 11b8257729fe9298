#pragma once
// Exit statuses of vorixctl. Scripts branch on them, so they never change meaning; --help
// lists them.
namespace vorix::ctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;         // the device refused or a step of the command failed
inline constexpr int kExitUsage = 2;          // bad command line
inline constexpr int kExitUnknownDevice = 3;  // DEVICE matches no discovered device, or several
inline constexpr int kExitBusy = 4;           // another controller holds the device (see --force)
inline constexpr int kExitNoAnswer = 5;       // the device did not answer or could not be opened
inline constexpr int kExitNotConfirmed = 6;   // the device did not confirm network mode at open
// Refused before anything was sent: flash a wrong file, boot-loader family or hardware kind;
// settings a damaged or another device's backup, or hardware kind 1.
inline constexpr int kExitRefused = 7;
inline constexpr int kExitDiffers = 8;      // settings diff: the device differs from the backup
inline constexpr int kExitNoCard = 9;       // sd: the device has no memory card
inline constexpr int kExitFileFailed = 10;  // sd: the file was not copied or deleted

}  // namespace vorix::ctl
