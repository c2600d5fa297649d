#include "discovery/TARVEX2Interface.h"

#include <chrono>
#include <utility>

#include "camera/CameraConnector.h"
#include "camera/EndingThreads.h"
#include "core/LibraryThread.h"
#include "core/MurmelKitBridge.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/DiscoveryTrace.h"
#include "discovery/PnpEventManager.h"
#include "tarvex2/tarvex2.h"

namespace {

// How long the end of the library waits for a loader that a helper thread is destroying.
constexpr auto kRetirementLimit = std::chrono::seconds(5);

// Ends the library when the process's statics are destroyed. Made right after the holder, and
// so after the consumer library's first use: it runs before the consumer library's own teardown.
class ProcessEnd {
public:
    explicit ProcessEnd(TARVEX2Interface& holder) : holder(holder) {}
    ~ProcessEnd() { holder.EndForProcess(); }
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

private:
    TARVEX2Interface& holder;
};

}  // namespace

TARVEX2Interface& TARVEX2Interface::GetInstance() {
    // Never freed: cameras, images and buffers that the application keeps in globals are destroyed
    // after the library's end, and still let go of their loader through the holder.
    static TARVEX2Interface* const instance = [] {
        auto* holder = new TARVEX2Interface;
        static ProcessEnd end(*holder);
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
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended) {
            return kEndedText;
        }
    }
    try {
        TARVEX2::SystemList::GetInstance();
        return std::string();
    } catch (const TARVEX2::Exceptions::IException& e) {
        return std::string("The consumer library is not available: ") + e.what();
    }
}

void TARVEX2Interface::Enroll(CameraConnector* camera) {
    if (ForkGate::InChild()) {
        return;  // the mutex may be held by a thread that the child does not have
    }
    std::lock_guard<std::mutex> lock(mutex);
    cameras.insert(camera);
}

void TARVEX2Interface::Withdraw(CameraConnector* camera) {
    if (ForkGate::InChild()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    cameras.erase(camera);
    withdrawn.notify_all();
}

std::vector<std::shared_ptr<CameraConnector>> TARVEX2Interface::LivingCameras(bool& settled, const void* skipped) {
    std::vector<std::shared_ptr<CameraConnector>> living;
    std::unique_lock<std::mutex> lock(mutex);
    // An engine that cannot be locked is being destroyed on another thread and may still give its
    // device back: waited for, so that nothing calls into the consumer library after its release.
    bool skipping = false;
    settled = withdrawn.wait_for(lock, kRetirementLimit, [&] {
        skipping = false;
        for (CameraConnector* camera : cameras) {
            if (!camera->weak_from_this().expired()) {
                continue;
            }
            if (camera != skipped) {
                return false;
            }
            skipping = true;
        }
        return true;
    }) && !skipping;
    for (CameraConnector* camera : cameras) {
        if (std::shared_ptr<CameraConnector> alive = camera->weak_from_this().lock()) {
            living.push_back(std::move(alive));
        }
    }
    return living;
}

bool TARVEX2Interface::AwaitRetirements(std::unique_lock<std::mutex>& lock) {
    const std::thread::id self = std::this_thread::get_id();
    return retired.wait_for(lock, kRetirementLimit, [&] {
        return retirementThreads.size() == retirementThreads.count(self);
    });
}

void TARVEX2Interface::LeaveInPlace(const char* why) {
    DiscoveryTrace(4, "Vireon", "TARVEX2Interface::EndForProcess", this, [why] {
        return std::string(why) + ": the consumer library, its devices and the engines stay as they are.";
    });
}

void TARVEX2Interface::EndForProcess() {
    if (ForkGate::InChild()) {
        return;  // the parent's threads, devices and consumer library are not this process's to end
    }
    std::shared_ptr<CTarvex2Loader> current;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // From here on no user gets a loader: a callback that connects during the end is refused
        // at once instead of waiting for cameras that the end holds.
        ended = true;
        retired.wait_for(lock, kRetirementLimit, [this] { return !retiring; });
        current = std::move(loader);
        // A retirement under way leaves the release to this end when it found a loader; else it
        // releases the system list itself, and is waited for so that it does so before the
        // consumer library's statics go.
        endReleases = current != nullptr;
        if (!current && !AwaitRetirements(lock)) {
            endReleases = true;
            lock.unlock();
            LeaveInPlace("A loader's retirement outlasted the end of the library");
        }
    }
    // An ending that waits for this thread (it joins it, or runs on it) is not waited for: it is
    // left in place, and with it everything it reaches.
    const void* const awaitedEnding = LibraryThread::AwaitedEnding();
    if (!current) {
        EndingThreads::AwaitAll(kRetirementLimit, awaitedEnding);
        return;
    }
    // The watcher first: joining its thread also waits for a switch under way, which may end
    // a camera that the application let go.
    current->GetPnpEventManager()->DropInterfaces();
    bool settled = true;
    std::vector<std::shared_ptr<CameraConnector>> living = LivingCameras(settled, awaitedEnding);
    // Every call and ending that can reach the consumer library is over.
    bool complete = settled;
    for (const std::shared_ptr<CameraConnector>& camera : living) {
        complete = camera->EndForProcess() && complete;
    }
    // Engines that only these references kept alive end here, before the consumer library; on a
    // thread of the library that runs the exit, on threads of their own.
    living.clear();
    complete = EndingThreads::AwaitAll(kRetirementLimit, awaitedEnding) && complete;
    {
        std::unique_lock<std::mutex> lock(mutex);
        complete = AwaitRetirements(lock) && complete;
    }
    if (!complete) {
        // A call or an ending still under way may reach any of them.
        LeaveInPlace("A call or an ending outlasted the end of the library, or waits for its thread");
        return;
    }
    current->ReleaseConsumerLibrary();
}

std::shared_ptr<CTarvex2Loader> TARVEX2Interface::Connect() {
    if (ForkGate::InChild()) {
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (ended) {
        return nullptr;
    }
    if (!loader) {
        // A fresh loader registers the interfaces for plug-and-play: the previous one must have
        // unregistered them. The rest of its retirement may go on meanwhile.
        retired.wait_for(lock, kRetirementLimit, [this] { return !retiring; });
        if (ended) {
            return nullptr;
        }
        if (!loader) {  // another user may have made it meanwhile
            loader = std::make_shared<CTarvex2Loader>();
        }
    }
    return loader;
}

std::weak_ptr<CTarvex2Loader> TARVEX2Interface::GetActiveLoader() {
    if (ForkGate::InChild()) {
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex);
    return loader;
}

void TARVEX2Interface::Disconnect() {
    if (ForkGate::InChild()) {
        return;  // the loader stays: its retirement would join the parent's threads
    }
    std::shared_ptr<CTarvex2Loader> last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!loader || loader.use_count() != 1) {
            return;
        }
        last = std::move(loader);
        retiring = true;
        retirementThreads.insert(std::this_thread::get_id());
    }
    Retire(std::move(last));
}

void TARVEX2Interface::Retire(std::shared_ptr<CTarvex2Loader> last) {
    const std::thread::id caller = std::this_thread::get_id();
    if (!last->GetPnpEventManager()->IsPollThread()) {
        RetireNow(std::move(last), caller);
        return;
    }
    // Holds no lock: the end of the process waits for it (with a deadline) and joins it.
    auto retirement = std::make_shared<std::shared_ptr<CTarvex2Loader>>(std::move(last));
    EndingThreads::Run([this, retirement, caller] {
        {
            // Filed under its own thread from here: the end may run on the caller's.
            std::lock_guard<std::mutex> lock(mutex);
            retirementThreads.erase(retirementThreads.find(caller));
            retirementThreads.insert(std::this_thread::get_id());
        }
        RetireNow(std::move(*retirement), std::this_thread::get_id());
    });
}

void TARVEX2Interface::RetireNow(std::shared_ptr<CTarvex2Loader> last, std::thread::id filedUnder) {
    last->GetPnpEventManager()->DropInterfaces();
    {
        std::lock_guard<std::mutex> lock(mutex);
        retiring = false;
        retired.notify_all();
    }
    // May join dispatch threads whose callbacks are making the next loader right now.
    last.reset();
    std::lock_guard<std::mutex> lock(mutex);
    if (!loader && !endReleases) {
        // Closes every device and interface: only while no loader uses them. A loader made later
        // takes the consumer library up afresh.
        try {
            TARVEX2::SystemList::ReleaseInstance();
        } catch (const TARVEX2::Exceptions::IException&) {
        }
    }
    retirementThreads.erase(retirementThreads.find(filedUnder));
    retired.notify_all();
}
