#include "devicelink/TransportLoop.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "devicelink/DeviceTable.h"
#include "devicelink/TransportWorkerCore.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Poller.h"
#include "platform/Thread.h"
#include "platform/UdpSocket.h"

namespace vorix {
namespace {

// A poller tag is slot * kWakeKinds + kind.
enum WakeKind : uint64_t { kDatagrams, kNewFrame, kNewRequest, kDmxChanged, kStopWake, kWakeKinds };
constexpr uint64_t kControlTag = kSlotCount * kWakeKinds;
constexpr uint32_t kThreadEndWaitMs = 1000;

class TransportLoop {
  public:
    bool Attach(int slotIndex);
    bool Detach(int slotIndex, uint32_t timeoutMs);

  private:
    // A slot the loop serves; touched by the loop's thread only.
    struct Member {
        bool attached = false;
        uint32_t generation = 0;
        UdpSocket socket;
        std::unique_ptr<TransportWorkerCore> core;
        uint64_t nextWakeMs = 0;
    };

    void Run();
    // Takes the slots handed over since the last call; false when the loop serves nothing and
    // nothing waits, the thread then ends (running_ is cleared under the mutex).
    bool TakeHandOvers(Poller& poller);
    void Take(Poller& poller, int slotIndex);
    // Without released_ being set: the caller does that.
    void LetGo(Poller& poller, int slotIndex);
    // LetGo for a stopping slot; true when the loop serves nothing more and its thread ends
    // (decided before the slot counts as released, so that Detach can join the thread).
    bool Release(Poller& poller, int slotIndex);
    bool Stopping(int slotIndex) const;

    std::mutex mutex_;
    uint32_t handedOver_ = 0;  // slot bits; guarded by mutex_
    bool running_ = false;     // guarded by mutex_
    Thread thread_;            // guarded by mutex_
    Event control_;
    Event released_[kSlotCount];
    Member members_[kSlotCount];
};

bool TransportLoop::Attach(int slotIndex) {
    std::lock_guard<std::mutex> guard(mutex_);
    released_[slotIndex].Reset();
    handedOver_ |= 1u << slotIndex;
    if (!running_) {
        // A thread that just found itself idle may still be on its way out.
        thread_.JoinWithin(kThreadEndWaitMs);
        if (!thread_.Start([this] { Run(); }, ThreadPriority::TimeCritical)) {
            handedOver_ &= ~(1u << slotIndex);
            return false;
        }
        running_ = true;
    }
    control_.Set();
    return true;
}

bool TransportLoop::Detach(int slotIndex, uint32_t timeoutMs) {
    control_.Set();
    if (!released_[slotIndex].Wait(timeoutMs)) {
        return false;
    }
    // The last slot gone, the thread ends on its own; it is joined here, not left behind.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_) {
        thread_.JoinWithin(kThreadEndWaitMs);
    }
    return true;
}

bool TransportLoop::Stopping(int slotIndex) const {
    const SlotConnection& connection = Devices().slots[slotIndex].connection;
    return connection.workerStopRequest.load(std::memory_order_acquire) != 0 ||
           connection.workerGeneration.load(std::memory_order_acquire) !=
               members_[slotIndex].generation;
}

bool TransportLoop::TakeHandOvers(Poller& poller) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int i = 0; i < kSlotCount; ++i) {
        if ((handedOver_ & (1u << i)) != 0) {
            if (members_[i].attached) {
                LetGo(poller, i);  // an abandoned predecessor
            }
            Take(poller, i);
        }
    }
    handedOver_ = 0;
    for (const Member& member : members_) {
        if (member.attached) {
            return true;
        }
    }
    running_ = false;
    return false;
}

void TransportLoop::Take(Poller& poller, int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    Member& member = members_[slotIndex];
    member.generation = slot.connection.workerGeneration.load(std::memory_order_acquire);
    // The loop's own handle on the socket, as a worker thread has.
    member.socket = slot.connection.socket.Duplicate();
    const uint64_t base = static_cast<uint64_t>(slotIndex) * kWakeKinds;
    if (!poller.Add(member.socket.fd(), base + kDatagrams) ||
        !poller.Add(slot.frames.newFrameEvent.fd(), base + kNewFrame) ||
        !poller.Add(slot.handOff.requestEvent.fd(), base + kNewRequest) ||
        !poller.Add(slot.dmx.dmxEvent.fd(), base + kDmxChanged) ||
        !poller.Add(slot.connection.workerWakeEvent.fd(), base + kStopWake)) {
        member.attached = true;
        LetGo(poller, slotIndex);
        released_[slotIndex].Set();
        return;
    }
    member.core = std::make_unique<TransportWorkerCore>(slotIndex, member.socket, SystemClock());
    member.core->TryFrameMutexOnly(true);
    member.core->Start();
    member.attached = true;
}

void TransportLoop::LetGo(Poller& poller, int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    Member& member = members_[slotIndex];
    poller.Remove(member.socket.fd());
    poller.Remove(slot.frames.newFrameEvent.fd());
    poller.Remove(slot.handOff.requestEvent.fd());
    poller.Remove(slot.dmx.dmxEvent.fd());
    poller.Remove(slot.connection.workerWakeEvent.fd());
    member.core.reset();
    member.socket.Close();
    member.attached = false;
    // As a worker thread ends: the stop request is cleared unless a successor took the slot.
    if (slot.connection.workerGeneration.load(std::memory_order_acquire) == member.generation) {
        slot.connection.workerStopRequest.store(0, std::memory_order_release);
    }
}

bool TransportLoop::Release(Poller& poller, int slotIndex) {
    LetGo(poller, slotIndex);
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (handedOver_ == 0) {
            last = true;
            for (const Member& member : members_) {
                last = last && !member.attached;
            }
            running_ = !last;
        }
    }
    released_[slotIndex].Set();
    return last;
}

void TransportLoop::Run() {
    Poller poller;
    if (!poller.IsValid() || !poller.Add(control_.fd(), kControlTag)) {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = false;
        return;
    }
    const MonotonicClock& clock = SystemClock();
    bool control = true;
    for (;;) {
        if (control && !TakeHandOvers(poller)) {
            return;
        }
        control = false;
        // One deadline for all: the earliest wake any slot asks for, on a millisecond boundary.
        const uint64_t nowMs = clock.NowMs();
        uint64_t deadline = Poller::kNoDeadline;
        for (int i = 0; i < kSlotCount; ++i) {
            Member& member = members_[i];
            if (member.attached) {
                member.nextWakeMs = member.core->NextWakeMs(nowMs);
                deadline = deadline == Poller::kNoDeadline ? member.nextWakeMs
                                                           : std::min(deadline, member.nextWakeMs);
            }
        }
        poller.SetDeadlineMs(deadline);
        uint64_t ready[Poller::kMaxReady];
        const size_t count = poller.Wait(ready, Poller::kMaxReady);
        WorkerWake wakes[kSlotCount];
        bool woken[kSlotCount] = {};
        bool stopWake[kSlotCount] = {};
        for (size_t r = 0; r < count; ++r) {
            if (ready[r] == kControlTag) {
                control = control_.Wait(0) || control;
                continue;
            }
            if (ready[r] == Poller::kDeadlineTag) {
                continue;
            }
            const int slot = static_cast<int>(ready[r] / kWakeKinds);
            const uint64_t kind = ready[r] % kWakeKinds;
            woken[slot] = true;
            wakes[slot].datagrams |= kind == kDatagrams;
            wakes[slot].frame |= kind == kNewFrame;
            wakes[slot].request |= kind == kNewRequest;
            wakes[slot].dmx |= kind == kDmxChanged;
            stopWake[slot] |= kind == kStopWake;
        }
        // Each slot in turn, only with what concerns it; a slot whose time came is stepped
        // even when nothing of its own woke the thread.
        const uint64_t afterMs = clock.NowMs();
        for (int i = 0; i < kSlotCount; ++i) {
            Member& member = members_[i];
            if (!member.attached) {
                continue;
            }
            if (Stopping(i)) {
                if (Release(poller, i)) {
                    return;  // the last one: the thread ends, Detach joins it
                }
                continue;
            }
            if (woken[i] || member.nextWakeMs <= afterMs) {
                member.core->Step(wakes[i]);
            }
            if (stopWake[i]) {
                Devices().slots[i].connection.workerWakeEvent.Wait(0);
            }
        }
    }
}

TransportLoop* Loops() {
    // Never destroyed: a loop's thread may outlive the statics at exit.
    static TransportLoop* loops = new TransportLoop[kSlotCount];
    return loops;
}

// How many slots one thread serves by default: the slots spread evenly over all cores but one,
// which stays with the window and the show. One loop carries sixteen devices streaming samples
// at about a tenth of a core; a second loop on a small machine would only add its own wakes.
// A large machine keeps a thread per device.
int SlotsForCores() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int threads = std::max(1, cores - 1);
    return (kSlotCount + threads - 1) / threads;
}

std::atomic<int>& SlotsSetting() {
    static std::atomic<int> slots{[] {
        const char* text = std::getenv("VORIXNET_SLOTS_PER_THREAD");
        const int value = text != nullptr ? std::atoi(text) : 0;
        return value >= 1 && value <= kSlotCount ? value : SlotsForCores();
    }()};
    return slots;
}

}  // namespace

int DefaultSlotsPerTransportThread() {
    return SlotsForCores();
}

int SlotsPerTransportThread() {
    return SlotsSetting().load(std::memory_order_relaxed);
}

void SetSlotsPerTransportThread(int slots) {
    SlotsSetting().store(std::clamp(slots, 1, kSlotCount), std::memory_order_relaxed);
}

bool AttachToTransportLoop(int slotIndex) {
    return Loops()[slotIndex / SlotsPerTransportThread()].Attach(slotIndex);
}

bool DetachFromTransportLoop(int slotIndex, uint32_t timeoutMs) {
    return Loops()[slotIndex / SlotsPerTransportThread()].Detach(slotIndex, timeoutMs);
}

}  // namespace vorix
