#pragma once
// Ctrl-C and SIGTERM only raise a flag: the command's own loop then blanks and closes its
// devices, so an interrupted vorixctl never leaves a laser lit.
#include <cstdint>

namespace vorix::ctl {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE (a closed pipe on
// stdout must not end the program before it blanked).
void InstallStopHandler();

bool StopRequested();

// Sleeps up to milliseconds in short steps; false as soon as a stop was requested.
bool SleepUnlessStopped(uint32_t milliseconds);

}  // namespace vorix::ctl
