#include "discovery/TARVEX2Interface.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "core/MurmelKitBridge.h"
#include "core/lifecycle/ProcessEnd.h"
#include "core/lifecycle/TeardownThreads.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/DiscoveryTrace.h"
#include "discovery/PnpEventManager.h"
#include "core/ZylEventRepeater.h"
#include "discovery/SwitchedConnector.h"
#include "tarvex2/tarvex2.h"

namespace {

class EndAtExit {
public:
    explicit EndAtExit(TARVEX2Interface& holder) : holder(holder) {}
    ~EndAtExit() { holder.EndForProcess(); }
    EndAtExit(const EndAtExit&) = delete;
    EndAtExit& operator=(const EndAtExit&) = delete;

private:
    TARVEX2Interface& holder;
};

}  // namespace

TARVEX2Interface& TARVEX2Interface::GetInstance() {
    // Never freed: cameras, images and buffers that the application keeps in globals are destroyed
    // after the library's end, and still let go of their loader through the holder.
    static TARVEX2Interface* const instance = [] {
        auto* holder = new TARVEX2Interface;
        static EndAtExit end(*holder);
        ForkGate::Arm();
        return holder;
    }();
    return *instance;
}

TARVEX2Interface::TARVEX2Interface() {
    // The trace bridge first: statics end in reverse order of creation, and threads that the end
    // of the library waits for still write trace lines.
    MurmelKitBridge::GetInstance();
    // A consumer library that cannot set itself up leaves the holder without systems; every
    // rescan then finds nothing, and the operations that need it report why.
    try {
        TARVEX2::SystemList::GetInstance();
    } catch (const TARVEX2::Exceptions::IException&) {
    }
}

std::string TARVEX2Interface::ConsumerLibraryFailure() {
    if (ForkGate::InChild()) {
        return kForkedText;
    }
    if (ProcessEnd::Begun()) {
        return kEndedText;
    }
    try {
        TARVEX2::SystemList::GetInstance();
        return std::string();
    } catch (const TARVEX2::Exceptions::IException& e) {
        return std::string("The consumer library is not available: ") + e.what();
    }
}

void TARVEX2Interface::Enroll(SwitchedConnector* camera) {
    if (ForkGate::InChild()) {
        return;  // the holder's mutex may be held by a thread that the child does not have
    }
    ScopedLock<OwnedMutex> lock(holderMutex);
    cameras.insert(camera);
}

void TARVEX2Interface::Withdraw(SwitchedConnector* camera) {
    if (ForkGate::InChild()) {
        return;
    }
    ScopedLock<OwnedMutex> lock(holderMutex);
    cameras.erase(camera);
    destroyingThreads.erase(camera);
    withdrawn.notify_all();
}

void TARVEX2Interface::DestroyingOn(SwitchedConnector* camera) {
    ScopedLock<OwnedMutex> lock(holderMutex);
    destroyingThreads[camera] = std::this_thread::get_id();
    withdrawn.notify_all();
}

std::vector<std::shared_ptr<SwitchedConnector>> TARVEX2Interface::LivingCameras(bool& settled) {
    std::vector<std::shared_ptr<SwitchedConnector>> living;
    UniqueLock<OwnedMutex> lock(holderMutex);
    // A connector that cannot be locked is being destroyed on another thread and may still give its
    // device back: waited for, so that nothing calls into the consumer library after its release,
    // unless its destruction waits for this thread or runs on it.
    auto destroying = [&]() VIREON_REQUIRES(holderMutex) {
        std::vector<std::thread::id> threads;
        for (SwitchedConnector* camera : cameras) {
            if (camera->Alive()) {
                continue;
            }
            const auto found = destroyingThreads.find(camera);
            // Until its destruction begins, the thread that will run it is not known yet.
            threads.push_back(found != destroyingThreads.end() ? found->second : std::thread::id());
        }
        return threads;
    };
    std::vector<std::thread::id> skipped;
    settled = Waits::UntilAllButCircles(Waits::Kind::MayGiveUp, holderMutex, lock, withdrawn, ProcessEnd::Deadline(),
                                        destroying, skipped) == Waits::Outcome::Done &&
              skipped.empty();
    for (SwitchedConnector* camera : cameras) {
        if (std::shared_ptr<SwitchedConnector> alive = camera->Alive()) {
            living.push_back(std::move(alive));
        }
    }
    return living;
}

bool TARVEX2Interface::AwaitRetirements(UniqueLock<OwnedMutex>& lock, Retirement stage,
                                        std::chrono::steady_clock::time_point deadline) {
    auto reached = [this, stage]() VIREON_REQUIRES(holderMutex) {
        return stage == Retirement::Unregistered ? unregistering.load() == 0 : retirementThreads.empty();
    };
    // One under way on this very thread (the process ends from a line that it writes) is a circle.
    return Waits::Until(Waits::Kind::MayGiveUp, holderMutex, lock, retired, deadline, reached,
                        [this]()
                            VIREON_REQUIRES(holderMutex) { return RetirementThreads(); }) == Waits::Outcome::Done;
}

std::vector<std::thread::id> TARVEX2Interface::RetirementThreads() const {
    return std::vector<std::thread::id>(retirementThreads.begin(), retirementThreads.end());
}

void TARVEX2Interface::LeaveInPlace(const char* why) {
    DiscoveryTrace(4, "Vireon", "TARVEX2Interface::EndForProcess", this, [why] {
        return std::string(why) + ": the consumer library, its devices and the connectors stay as they are.";
    });
}

namespace {

// What the end left in place, kept alive for good: their destruction would join threads or free
// state that a call still under way reaches.
struct KeptForGood {
    Mutex keptMutex;
    std::vector<std::shared_ptr<void>> objects VIREON_GUARDED_BY(keptMutex);
};

template <class Kept>
void KeepForGood(Kept kept) {
    static auto* const keep = new KeptForGood;
    ScopedLock<Mutex> lock(keep->keptMutex);
    keep->objects.push_back(std::move(kept));
}

}  // namespace

void TARVEX2Interface::EndForProcess() {
    if (ForkGate::InChild() || !ProcessEnd::Begin()) {
        return;  // the parent's threads, devices and consumer library are not this process's to end
    }
    const auto deadline = ProcessEnd::Deadline();
    std::shared_ptr<CTarvex2Loader> current;
    {
        // From here on no user gets a loader: a callback that connects during the end is refused
        // at once instead of waiting for cameras that the end holds.
        UniqueLock<OwnedMutex> lock(holderMutex, std::defer_lock);
        if (!lock.try_lock_until(deadline)) {
            // The exit runs inside the holder's own step (a trace line while it makes a loader).
            LeaveInPlace("The end of the library runs inside the holder, or could not lock it");
            return;
        }
        ended = true;
        const bool unregistered = AwaitRetirements(lock, Retirement::Unregistered, deadline);
        current = std::move(loader);
        // A retirement under way leaves the release to this end when it found a loader; else it
        // releases the system list itself, and is waited for so that it does so before the
        // consumer library's statics go.
        endReleases = current != nullptr;
        if (!current && (!unregistered || !AwaitRetirements(lock, Retirement::Finished, deadline))) {
            endReleases = true;
            lock.unlock();
            LeaveInPlace("A loader's retirement outlasted the end of the library");
        }
    }
    if (!current) {
        TeardownThreads::AwaitAll(deadline);
        return;
    }
    // Each step that calls into the consumer library runs on a thread of its own, side by side with
    // the others of its stage, and the exiting thread waits for them until the deadline only: a
    // call that is slow, or never returns, keeps the exit no longer. A step still running then is
    // left as it is, with what it reaches.
    //
    // The watcher first: joining its thread also waits for a switch under way, which may end a
    // camera that the application let go. Beside it the plug-and-play dispatch threads (the
    // cameras' callbacks and the camera list's) end, each after a running call returns, as the
    // image and device-event callbacks' threads do in the cameras' steps.
    const std::vector<bool> watched = TeardownThreads::RunForTheEnd(
        {[current] {
             ProcessEnd::Step watcher;
             try {
                 current->GetPnpEventManager()->DropInterfaces();
             } catch (const ProcessEnd::GaveUp&) {
                 // The step reports itself incomplete.
             }
             return watcher.Complete();
         },
         [current] {
             ProcessEnd::Step dispatch;
             return current->GetPnpEventManager()->EndDispatch() && dispatch.Complete();
         },
         [current] {
             ProcessEnd::Step dispatch;
             return current->GetEventRepeater()->EndDispatch() && dispatch.Complete();
         }},
        deadline);
    bool complete = std::find(watched.begin(), watched.end(), false) == watched.end();
    bool settled = true;
    std::vector<std::shared_ptr<SwitchedConnector>> living = LivingCameras(settled);
    // Every call and ending that can reach the consumer library is over.
    complete = settled && complete;
    std::vector<std::function<bool()>> steps;
    for (const std::shared_ptr<SwitchedConnector>& camera : living) {
        steps.emplace_back([camera] { return camera->EndForProcess(); });
    }
    const std::vector<bool> ended = TeardownThreads::RunForTheEnd(steps, deadline);
    for (std::size_t i = 0; i < living.size(); ++i) {
        if (!ended[i]) {
            complete = false;
            KeepForGood(living[i]);
        }
    }
    // Connectors that only these references kept alive end here, before the consumer library, and
    // only free memory: they were ended above.
    living.clear();
    steps.clear();
    complete = TeardownThreads::AwaitAll(deadline) && complete;
    {
        UniqueLock<OwnedMutex> lock(holderMutex, std::defer_lock);
        complete = lock.try_lock_until(deadline) && AwaitRetirements(lock, Retirement::Finished, deadline) &&
                   complete;
    }
    // The release keeps the loader, which waits for calls under way, for good when it outlasts the deadline.
    if (!complete || !TeardownThreads::RunForTheEnd({[current] {
                                                       current->ReleaseConsumerLibrary();
                                                       return true;
                                                   }},
                                                   deadline)
                          .front()) {
        // A call or an ending still under way may reach any of them.
        KeepForGood(std::move(current));
        LeaveInPlace("A call or an ending outlasted the end of the library, or waits for its thread");
    }
}

std::shared_ptr<CTarvex2Loader> TARVEX2Interface::Connect() {
    if (ForkGate::InChild() || ProcessEnd::Begun()) {
        return nullptr;
    }
    UniqueLock<OwnedMutex> lock(holderMutex);
    if (ended) {
        return nullptr;
    }
    if (!loader) {
        // Made at once, also while an older loader still unregisters: its watcher registers the
        // interfaces only once every older unregister has ended, and a search waits for that
        // first (AwaitUnregistered). So an unconnected camera or an empty image never waits here.
        loader = std::make_shared<CTarvex2Loader>([this] { return NoneUnregistering(); });
    }
    return loader;
}

void TARVEX2Interface::AwaitUnregistered() {
    if (ForkGate::InChild() || ProcessEnd::Begun()) {
        return;
    }
    UniqueLock<OwnedMutex> lock(holderMutex);
    if (ended) {
        return;
    }
    // The rest of a retirement (joining its threads, releasing the system list) is not waited for.
    AwaitRetirements(lock, Retirement::Unregistered, Waits::Clock::now() + Waits::kTeardownLimit);
}

TARVEX2Interface::Share::~Share() {
    if (loader) {
        loader.reset();
        GetInstance().LetGo(LetGoBy::Share);
    }
}

std::weak_ptr<CTarvex2Loader> TARVEX2Interface::GetActiveLoader() {
    if (ForkGate::InChild()) {
        return {};
    }
    ScopedLock<OwnedMutex> lock(holderMutex);
    return loader;
}

TARVEX2Interface::Share TARVEX2Interface::ShareActive() {
    if (ForkGate::InChild()) {
        return Share(nullptr);
    }
    // Copied under the mutex, so that LetGo's count sees it: a weak pointer locked outside it may
    // revive a loader that is already retiring.
    ScopedLock<OwnedMutex> lock(holderMutex);
    return Share(loader);
}

void TARVEX2Interface::Disconnect() { LetGo(LetGoBy::User); }

void TARVEX2Interface::LetGo(LetGoBy by) {
    if (ForkGate::InChild()) {
        return;  // the loader stays: its retirement would join the parent's threads
    }
    std::shared_ptr<CTarvex2Loader> last;
    bool elsewhere = false;
    {
        ScopedLock<OwnedMutex> lock(holderMutex);
        if (!loader || loader.use_count() != 1) {
            return;
        }
        last = std::move(loader);
        ++unregistering;
        elsewhere = by == LetGoBy::Share || last->GetPnpEventManager()->IsPollThread();
        // One that moves to a thread of its own is filed under that thread once it runs.
        retirementThreads.insert(elsewhere ? std::thread::id() : std::this_thread::get_id());
    }
    Retire(std::move(last), elsewhere);
}

void TARVEX2Interface::Retire(std::shared_ptr<CTarvex2Loader> last, bool elsewhere) {
    if (!elsewhere) {
        RetireNow(std::move(last), std::this_thread::get_id());
        return;
    }
    // Holds no lock: the end of the process waits for it (with a deadline) and joins it.
    auto retirement = std::make_shared<std::shared_ptr<CTarvex2Loader>>(std::move(last));
    const bool started = TeardownThreads::Start([this, retirement] {
        {
            ScopedLock<OwnedMutex> lock(holderMutex);
            retirementThreads.erase(retirementThreads.find(std::thread::id()));
            retirementThreads.insert(std::this_thread::get_id());
        }
        RetireNow(std::move(*retirement), std::this_thread::get_id());
    });
    if (!started) {
        LeaveForTheEnd(std::move(*retirement));
    }
}

void TARVEX2Interface::LeaveForTheEnd(std::shared_ptr<CTarvex2Loader> last) {
    {
        ScopedLock<OwnedMutex> lock(holderMutex);
        if (!loader) {
            // The end, which waits for this retirement before it takes the loader, retires it.
            loader = std::move(last);
            retirementThreads.erase(retirementThreads.find(std::thread::id()));
            --unregistering;
            retired.notify_all();
            return;
        }
    }
    // A newer loader took its place (made past its wait for this unregister). This one's watcher
    // stops before the newer one may register (on its own poll thread it lets itself go), and the
    // loader is kept for good: its destruction would free the poll loop that runs it.
    DiscoveryTrace(4, "Vireon", "TARVEX2Interface::Retire", this, [] {
        return std::string("A device loader could not retire on a thread of its own: it stays as it is.");
    });
    last->GetPnpEventManager()->DropInterfaces();
    {
        ScopedLock<OwnedMutex> lock(holderMutex);
        retirementThreads.erase(retirementThreads.find(std::thread::id()));
        --unregistering;
        retired.notify_all();
    }
    KeepForGood(std::move(last));
}

void TARVEX2Interface::RetireNow(std::shared_ptr<CTarvex2Loader> last, std::thread::id filedUnder) {
    last->GetPnpEventManager()->DropInterfaces();
    {
        ScopedLock<OwnedMutex> lock(holderMutex);
        --unregistering;
        retired.notify_all();
    }
    // May join dispatch threads whose callbacks are making the next loader right now.
    last.reset();
    ScopedLock<OwnedMutex> lock(holderMutex);
    if (!loader && !endReleases) {
        // Closes every device and interface: only while no loader uses them. A loader made later
        // takes the consumer library up afresh.
        try {
            TARVEX2::SystemList::ReleaseInstance();
        } catch (const TARVEX2::Exceptions::IException&) {
            // A consumer library that never came up has nothing to release; the retirement ends all the same.
        }
    }
    retirementThreads.erase(retirementThreads.find(filedUnder));
    retired.notify_all();
}
