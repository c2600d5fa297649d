#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/ForkGate.h"
#include "core/lifecycle/OwnedMutex.h"
#include "core/lifecycle/ProcessEnd.h"

class SwitchedConnector;
class CTarvex2Loader;

// The process-wide holder of the consumer library. Shares out one device loader and destroys it
// when the last user lets go. Every user first releases its own reference, then calls Disconnect.
// A retiring loader first unregisters its interfaces; a new loader may be made from then on, while
// the old one still joins its dispatch threads (whose callbacks may be the ones asking). A new
// loader registers interfaces only once every older one has unregistered them (the consumer
// library keeps one registration per interface, which a late unregister would undo). The system
// list is released only when no loader is left.
//
// At process exit it ends the library for the process while the consumer library still stands:
// the library's threads stop, every camera connector still alive gives its device back, and the
// loader releases the consumer library. The end has one deadline for all its waits and locks
// (core/lifecycle/ProcessEnd.h), and no wait of it blocks on a thread that waits for the exiting thread
// (core/lifecycle/Waits.h). Where it gives up (a connector that the exiting thread is inside or that waits
// for it, a lock or an ending or a loader retirement past the deadline), it releases nothing: that connector
// is kept as it is, a trace line says so, and the process ends with the consumer library in place. Library
// objects that the application keeps past that point (in globals whose destructors run later) only free their
// own memory when they go. The holder itself is never freed, so that such late destructors still find it.
//
// A child of fork owns none of the parent's threads (core/lifecycle/ForkGate.h). There the holder hands out
// no loader, keeps the one it has and takes no lock, and its end does nothing: the parent's
// objects are left as they are and the process ends with them.
class TARVEX2Interface final {
public:
    // Why the consumer library cannot be used once the library has ended for the process.
    static constexpr const char* kEndedText = ProcessEnd::kEndedText;

    // Why the consumer library cannot be used in a child of fork.
    static constexpr const char* kForkedText = ForkGate::kForkedText;

    static TARVEX2Interface& GetInstance();

    // A call's short-lived share of a loader that a user holds (the camera list's plug-and-play
    // calls, a description's IsConnectable): it keeps the loader alive while the call uses it. It is
    // made from a reference that LetGo counts until the copy exists (ShareActive's, under the
    // holder's mutex, or the list's own), never from a weak pointer, which may revive a loader that
    // is already retiring. Its release ends nothing on the calling thread: when the user let go
    // meanwhile and the share is the last, the loader retires on a thread of the holder's
    // (TeardownThreads), so that a call with a time-out keeps it; once the process's end has begun,
    // it stays with the holder for the end.
    class Share {
    public:
        explicit Share(std::shared_ptr<CTarvex2Loader> shared) : loader(std::move(shared)) {}
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        explicit operator bool() const { return loader != nullptr; }
        CTarvex2Loader* operator->() const { return loader.get(); }

    private:
        std::shared_ptr<CTarvex2Loader> loader;
    };

    // The shared loader, created on the first request, at once (no wait for an older loader's
    // unregister: see AwaitUnregistered); empty once the library has ended, and in a child of fork.
    virtual std::shared_ptr<CTarvex2Loader> Connect();
    // Waits until no older loader is still unregistering its interfaces, at most
    // Waits::kTeardownLimit: a search after it registers the interfaces it finds at once, so the
    // cameras it connects are watched from their connect on. Past the limit the search goes on all
    // the same (see PnpEventManager). For the calls that search (a camera's Connect, the camera
    // list), never for a constructor. Returns at once once the library has ended, and in a child
    // of fork.
    void AwaitUnregistered();
    // The current loader without creating one.
    virtual std::weak_ptr<CTarvex2Loader> GetActiveLoader();
    // A call's share of the current loader, taken under the mutex (see Share); empty when there is
    // none, and in a child of fork.
    Share ShareActive();
    // Destroys the loader when the holder's reference is the only one left.
    virtual void Disconnect();
    // Empty when the consumer library gives its system list; otherwise why it cannot (it could
    // not set itself up, or the process is ending). Asked again on every call: the cause may have
    // been mended.
    std::string ConsumerLibraryFailure();

    // Camera connectors announce themselves for their whole life, so that the end of the library
    // reaches every one of them, connected or not, in update mode or not. A connector enrols once a
    // shared_ptr owns it: one whose owner has expired is taken for one being destroyed.
    void Enroll(SwitchedConnector* camera);
    void Withdraw(SwitchedConnector* camera);
    // The connector's destruction runs on the calling thread from now on.
    void DestroyingOn(SwitchedConnector* camera);

    // Ends the library for the process (see above). Runs once, at exit, on whichever thread
    // runs the exit; a thread of the library that runs it lets itself go.
    void EndForProcess();

    TARVEX2Interface(const TARVEX2Interface&) = delete;
    TARVEX2Interface& operator=(const TARVEX2Interface&) = delete;

private:
    TARVEX2Interface();
    ~TARVEX2Interface() = default;

    // Who lets go of the loader.
    enum class LetGoBy {
        // A user that ends (Disconnect): the retirement runs on its thread.
        User,
        // A call's share: the retirement never runs on its thread.
        Share,
    };
    // Retires the loader when the holder's reference is the only one left.
    void LetGo(LetGoBy by);
    // Destroys a loader outside the holder mutex: destruction joins the plug-and-play thread,
    // which may itself be waiting for this mutex. It runs in place, unless `elsewhere`: then it
    // moves to a thread of its own (TeardownThreads), for a share's release and on the loader's own
    // plug-and-play thread (its last user let go during a switch), which cannot join itself. When
    // no thread can start for it (the process's end has begun), it never runs in place.
    void Retire(std::shared_ptr<CTarvex2Loader> last, bool elsewhere);
    // A retirement that got no thread of its own: the loader goes back to the holder, for the end's
    // own retirement (EndForProcess, on the exiting thread), or for the next let-go.
    void LeaveForTheEnd(std::shared_ptr<CTarvex2Loader> last);
    // Its last step takes it off retirementThreads, where it is filed under `filedUnder`.
    void RetireNow(std::shared_ptr<CTarvex2Loader> last, std::thread::id filedUnder);
    // The connectors alive at the end, once those being destroyed elsewhere have finished (until the
    // end's deadline); `settled` turns false when one outlasted the wait, or is destroyed by a
    // thread that waits for the calling thread (or by the calling thread itself).
    std::vector<std::shared_ptr<SwitchedConnector>> LivingCameras(bool& settled);
    // How far every loader retirement under way must have come.
    enum class Retirement {
        // It has unregistered its interfaces: a new loader may register them.
        Unregistered,
        // It has taken its last step (the release of the system list, where it is its to release).
        Finished,
    };
    // The one wait for retirements: (`lock` holding the mutex, until `deadline`) until every one
    // under way has come to `stage`; false when one outlasted the wait, waits for this thread or
    // runs on it.
    bool AwaitRetirements(UniqueLock<OwnedMutex>& lock, Retirement stage,
                          std::chrono::steady_clock::time_point deadline) VIREON_REQUIRES(holderMutex);
    // For the loaders' watchers: an atomic read of `unregistering` without the mutex (see there).
    bool NoneUnregistering() const VIREON_NO_THREAD_SAFETY_ANALYSIS { return unregistering.load() == 0; }
    // The threads of the retirements under way, for a wait on them.
    std::vector<std::thread::id> RetirementThreads() const VIREON_REQUIRES(holderMutex);
    // The part of the end that a deadline cut short: nothing is released (see above).
    void LeaveInPlace(const char* why);

    // Trace lines are written under it (a loader's first lines): the end and the fork handler never
    // wait for it without a deadline.
    OwnedMutex holderMutex;
    std::shared_ptr<CTarvex2Loader> loader VIREON_GUARDED_BY(holderMutex);
    std::condition_variable_any retired;
    // Retiring loaders that are still unregistering their interfaces. Changed under the mutex; the
    // loaders' watchers read it without it (they ask under their own locks, which come after the
    // holder's) and register interfaces only while it is 0.
    std::atomic<int> unregistering VIREON_GUARDED_BY(holderMutex){0};
    // Loader retirements under way (until their last step), and the threads they run on; the
    // empty id while one waits for its thread to start.
    std::multiset<std::thread::id> retirementThreads VIREON_GUARDED_BY(holderMutex);
    std::condition_variable_any withdrawn;
    std::set<SwitchedConnector*> cameras VIREON_GUARDED_BY(holderMutex);
    // The thread on which each connector's destruction runs.
    std::map<SwitchedConnector*, std::thread::id> destroyingThreads VIREON_GUARDED_BY(holderMutex);
    bool ended VIREON_GUARDED_BY(holderMutex) = false;
    // The system list is the end's business from its start: a retirement that finishes later
    // leaves it alone (the end released it, or gave up and leaves it in place).
    bool endReleases VIREON_GUARDED_BY(holderMutex) = false;
};
