/*
 * Runs a simulated device and its slot's worker logic on the caller's thread in virtual time. A
 * waiting command lands in WaitFor, which steps the worker; the worker sends through Link, the
 * device handles the datagram within that Send, and its answer is queued for a later Receive. If
 * the wait is not over after a step, the clock jumps to the worker's next wake or the deadline,
 * whichever is earlier. Start creates the worker core, so WaitFor and Sleep need it to have run
 * first.
 */
#include "support/InlineDevice.h"

#include <algorithm>
#include <cstring>

#include "devicelink/Commands.h"
#include "devicelink/DeviceInfoCommand.h"
#include "devicelink/DeviceLink.h"
#include "platform/Clock.h"

namespace vorix::testing {
namespace {

constexpr uint32_t kFirstPacketCounter = 1000;

}  // namespace

int InlineDevice::Link::Send(const void* data, size_t length) {
    const devsim::DeviceAnswer answer =
        device_.HandleDatagram(static_cast<const uint8_t*>(data), length, answer_);
    if (answer.length > 0 && answer.port == 0) {
        // The answer is copied because answer_ is reused for the next datagram, which may be sent
        // before this one is received.
        answers_.emplace_back(answer_, answer_ + answer.length);
    }
    return static_cast<int>(length);
}

int InlineDevice::Link::Receive(void* buffer, size_t capacity) {
    if (answers_.empty()) {
        return kWouldBlock;
    }
    const std::vector<uint8_t>& answer = answers_.front();
    const size_t length = std::min(capacity, answer.size());
    std::memcpy(buffer, answer.data(), length);
    // Popped only after the copy, since answer refers to the queue's front element.
    answers_.pop_front();
    return static_cast<int>(length);
}

InlineDevice::InlineDevice(devsim::SimDeviceConfig config, int slotIndex,
                           const devsim::SimDevice* poweredOnFrom)
    : slotIndex_(slotIndex),
      device_([&] {
          // The reconnect watchdog compares reply times with the steady clock: starting at or
          // after it, virtual time only runs ahead, and the watchdog never takes the device
          // for a silent one.
          clock_.SetMs(SystemClock().NowMs() + 1000);
          // The device keeps a pointer to this fixture through the lambda. clock_ is declared
          // before device_, so it already exists when this runs.
          config.clock = [this] { return clock_.NowMs(); };
          return std::make_unique<devsim::SimDevice>(config);
      }()),
      link_(*device_) {
    if (poweredOnFrom != nullptr) {
        device_->PowerOnWithFlashOf(*poweredOnFrom);
    }
}

InlineDevice::~InlineDevice() {
    Stop();
}

::testing::AssertionResult InlineDevice::Start() {
    InitDeviceLink();
    ResetSlot(slotIndex_);
    DeviceSlot& slot = this->slot();
    slot.connection.packetCounter = kFirstPacketCounter;
    core_ = std::make_unique<TransportWorkerCore>(slotIndex_, link_, clock_);
    core_->Start();
    // Registered before the query, so that the query's waits step the worker through WaitFor; no
    // thread would do it otherwise.
    SetInlineWorker(slotIndex_, this);
    // Set before the query can fail, so that Stop also undoes a Start that returned a failure.
    attached_ = true;
    const int query = QueryDeviceInfo(slotIndex_, 0);
    slot.connection.ipAddress.store(device_->config().address, std::memory_order_relaxed);
    slot.connection.ready.store(1, std::memory_order_release);
    slot.device.open.store(1, std::memory_order_release);
    Devices().slotMap[slotIndex_].store(slotIndex_ + 1, std::memory_order_release);
    RebuildReverseMap();
    if (query != kInfoSupported) {
        return ::testing::AssertionFailure() << "information query: " << query;
    }
    ReadConfigBlock(slotIndex_, slot.settings.dataSet);
    return ::testing::AssertionSuccess();
}

devsim::SimDevice& InlineDevice::Stop() {
    if (attached_) {
        DeviceSlot& slot = this->slot();
        Devices().slotMap[slotIndex_].store(kNoDevice, std::memory_order_release);
        RebuildReverseMap();
        slot.device.open.store(0, std::memory_order_release);
        slot.connection.ready.store(0, std::memory_order_release);
        // The worker is unregistered before its core is destroyed, so that no wait can step a core
        // that is gone.
        SetInlineWorker(slotIndex_, nullptr);
        core_.reset();
        attached_ = false;
    }
    return *device_;
}

void InlineDevice::Step() {
    WorkerWake wake;
    wake.datagrams = true;
    wake.frame = true;
    wake.request = true;
    wake.dmx = true;
    core_->Step(wake);
}

bool InlineDevice::WaitFor(Event& event, uint32_t timeoutMs) {
    // An infinite wait gets a deadline the clock does not reach, so only the event ends it.
    const uint64_t deadline = timeoutMs == Event::kInfinite ? UINT64_MAX : NowMs() + timeoutMs;
    for (;;) {
        Step();
        if (event.Wait(0)) {
            return true;
        }
        const uint64_t now = NowMs();
        if (now >= deadline) {
            return false;
        }
        // At time 5000 with a timeout of 100 and next wakes at 5040 and 6000, the clock goes to
        // 5040, then 5100. The worker gets a last step at 5100 before the wait fails.
        clock_.SetMs(std::min(core_->NextWakeMs(now), deadline));
    }
}

void InlineDevice::Sleep(uint32_t ms) {
    const uint64_t until = NowMs() + ms;
    for (;;) {
        // Stepping comes before the time check, so Sleep(0) still runs the worker once, without
        // moving the clock.
        Step();
        const uint64_t now = NowMs();
        if (now >= until) {
            return;
        }
        clock_.SetMs(std::min(core_->NextWakeMs(now), until));
    }
}

}  // namespace vorix::testing
