#include "discovery/TARVEX2Interface.h"

#include <utility>

#include "camera/CameraConnector.h"
#include "core/MurmelKitBridge.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/PnpEventManager.h"
#include "tarvex2/tarvex2.h"

TARVEX2Interface& TARVEX2Interface::GetInstance() {
    static TARVEX2Interface instance;
    return instance;
}

TARVEX2Interface::TARVEX2Interface() {
    // The trace bridge first: statics end in reverse order of creation, and threads that this
    // holder waits for at exit still write trace lines.
    MurmelKitBridge::GetInstance();
    // A consumer library that cannot set itself up leaves the holder without systems; every
    // rescan then finds nothing, and the operations that need it report why.
    try {
        TARVEX2::SystemList::GetInstance();
    } catch (const TARVEX2::Exceptions::IException&) {
    }
}

std::string TARVEX2Interface::ConsumerLibraryFailure() {
    try {
        TARVEX2::SystemList::GetInstance();
        return std::string();
    } catch (const TARVEX2::Exceptions::IException& e) {
        return std::string("The consumer library is not available: ") + e.what();
    }
}

TARVEX2Interface::~TARVEX2Interface() {
    // The holder is made right after the consumer library's first use, so it goes at exit before
    // the consumer library's own objects. The library's threads that call into them must end
    // here, also for cameras that the application never destroys (leaked, or alive in a frame
    // that exit() skips).
    std::shared_ptr<CTarvex2Loader> current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = loader;
    }
    if (current) {
        StopThreadsAtExit(*current);
        current.reset();
    }
    std::shared_ptr<CTarvex2Loader> last;
    {
        std::unique_lock<std::mutex> lock(mutex);
        AwaitRetirement(lock);
        last = std::move(loader);
    }
    last.reset();
}

void TARVEX2Interface::StopThreadsAtExit(CTarvex2Loader& current) {
    PnpEventManager* watcher = current.GetPnpEventManager();
    // Joining the poll thread also waits for a switch under way, which may end a camera that the
    // application let go. A process that exits on the poll thread itself only stops it.
    if (watcher->IsPollThread()) {
        watcher->SetStop(1);
    } else {
        watcher->StopThread();
    }
    for (const std::shared_ptr<CameraConnector>& camera : watcher->FiledCameras()) {
        camera->StopThreads();
    }
}

std::shared_ptr<CTarvex2Loader> TARVEX2Interface::Connect() {
    std::unique_lock<std::mutex> lock(mutex);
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
