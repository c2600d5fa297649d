#include "discovery/TARVEX2Interface.h"

#include <chrono>
#include <utility>
#include <vector>

#include "camera/CameraConnector.h"
#include "core/MurmelKitBridge.h"
#include "discovery/CTarvex2Loader.h"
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
    std::lock_guard<std::mutex> lock(mutex);
    cameras.insert(camera);
}

void TARVEX2Interface::Withdraw(CameraConnector* camera) {
    std::lock_guard<std::mutex> lock(mutex);
    cameras.erase(camera);
}

void TARVEX2Interface::EndForProcess() {
    std::shared_ptr<CTarvex2Loader> current;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A loader that a helper thread is destroying releases the consumer library itself.
        if (!retired.wait_for(lock, kRetirementLimit, [this] { return !retiring; })) {
            return;
        }
        if (retirer.joinable()) {
            retirer.join();
        }
        current = loader;
    }
    if (current) {
        // The watcher first: joining its thread also waits for a switch under way, which may end
        // a camera that the application let go.
        current->GetPnpEventManager()->DropInterfaces();
        std::vector<std::shared_ptr<CameraConnector>> living;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (CameraConnector* camera : cameras) {
                // Empty for an engine whose destructor is under way on another thread.
                if (std::shared_ptr<CameraConnector> alive = camera->weak_from_this().lock()) {
                    living.push_back(std::move(alive));
                }
            }
        }
        for (const std::shared_ptr<CameraConnector>& camera : living) {
            camera->EndForProcess();
        }
        // Engines that only these references kept alive end here, before the consumer library.
        living.clear();
        current->ReleaseConsumerLibrary();
    }
    std::shared_ptr<CTarvex2Loader> last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        last = std::move(loader);
    }
    current.reset();
    last.reset();
}

std::shared_ptr<CTarvex2Loader> TARVEX2Interface::Connect() {
    std::unique_lock<std::mutex> lock(mutex);
    if (ended) {
        return nullptr;
    }
    // A fresh loader must not overlap the destruction of the previous one, which releases the
    // consumer library's system list.
    AwaitRetirement(lock);
    if (!loader) {
        loader = std::make_shared<CTarvex2Loader>();
    }
    return loader;
}

std::weak_ptr<CTarvex2Loader> TARVEX2Interface::GetActiveLoader() {
    std::lock_guard<std::mutex> lock(mutex);
    return loader;
}

void TARVEX2Interface::Disconnect() {
    std::shared_ptr<CTarvex2Loader> last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!loader || loader.use_count() != 1) {
            return;
        }
        last = std::move(loader);
        retiring = true;
    }
    Retire(std::move(last));
}

void TARVEX2Interface::Retire(std::shared_ptr<CTarvex2Loader> last) {
    auto finish = [this] {
        std::lock_guard<std::mutex> lock(mutex);
        retiring = false;
        retired.notify_all();
    };
    if (!last->GetPnpEventManager()->IsPollThread()) {
        last.reset();
        finish();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Only one loader exists at a time, so an earlier helper has finished its work by now.
    if (retirer.joinable()) {
        retirer.join();
    }
    retirer = std::thread([last = std::move(last), finish]() mutable {
        last.reset();
        finish();
    });
}

void TARVEX2Interface::AwaitRetirement(std::unique_lock<std::mutex>& lock) {
    retired.wait(lock, [this] { return !retiring; });
    if (retirer.joinable()) {
        retirer.join();
    }
}
