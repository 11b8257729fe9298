#pragma once
// The client's own CPU share over wall time: user + system time of this process
// (getrusage(RUSAGE_SELF), every thread) divided by the elapsed wall time. 1.0 = one core.
#include <sys/resource.h>

#include <chrono>

namespace vorix::bench {

class CpuMeter {
  public:
    CpuMeter() { Restart(); }
    void Restart() {
        startCpu_ = CpuSeconds();
        startSystem_ = SystemSeconds();
        startWall_ = std::chrono::steady_clock::now();
    }
    double wallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall_).count();
    }
    double cpuSeconds() const { return CpuSeconds() - startCpu_; }
    double systemSeconds() const { return SystemSeconds() - startSystem_; }
    double share() const { return cpuSeconds() / wallSeconds(); }

  private:
    static double CpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    static double SystemSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    }
    double startCpu_ = 0;
    double startSystem_ = 0;
    std::chrono::steady_clock::time_point startWall_;
};

}  // namespace vorix::bench
