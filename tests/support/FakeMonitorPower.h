#pragma once
// A MonitorPower for tests: available or not as the test says, and a log of the calls.
#include <string>
#include <vector>

#include "platform/MonitorPower.h"

namespace vorix::testing {

class FakeMonitorPower final : public MonitorPower {
  public:
    explicit FakeMonitorPower(bool available = true) : available_(available) {}
    bool Available() const override { return available_; }
    std::string Reason() const override { return available_ ? "" : "no monitor power (fake)"; }
    bool Blank() override {
        calls.push_back("blank");
        blanked = available_;
        return available_;
    }
    bool Wake() override {
        calls.push_back("wake");
        blanked = false;
        return available_;
    }

    std::vector<std::string> calls;
    bool blanked = false;

  private:
    bool available_;
};

}  // namespace vorix::testing
