// The connector's ending: where its last reference goes, its destruction, the last application drop,
// the process's end, and the stopping of its image-callback and receive threads. Every join goes
// through the thread's owner (core/lifecycle/OwnedThread.h), which alone decides between joining a thread
// and letting it go, and every wait through core/lifecycle/Waits.h, which never blocks on a circle.

#include "camera/BufferConnector.h"
#include "camera/CameraConnector.h"
#include "camera/PendingGiveBacks.h"
#include "camera/TraceLine.h"
#include "core/BestEffort.h"
#include "core/DevEventManager.h"
#include "core/lifecycle/ForkGate.h"
#include "core/lifecycle/ProcessEnd.h"
#include "core/lifecycle/TeardownThreads.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/PnpEventManager.h"
#include "discovery/TARVEX2Interface.h"
#include "tarvex2/tarvex2.h"

std::shared_ptr<CameraConnector> CameraConnector::Make() {
    std::shared_ptr<CameraConnector> made(new CameraConnector, [](CameraConnector* connector) {
        if (ForkGate::InChild()) {
            // A connector of the parent would join the parent's threads: left in place until the
            // process ends (one made in the child too, since nothing tells them apart).
            return;
        }
        // Its own image-callback and receive threads let themselves go in the destructor; once the
        // process's end has begun, TeardownThreads runs the ending right here.
        if (OwnedThread::OnLibraryThread() && JoinedThreadOwner() != connector) {
            TeardownThreads::Run([connector] { delete connector; });
        } else {
            delete connector;
        }
    });
    // Enrolled only once it is owned: the process end tells a connector being destroyed by its
    // expired owner, and reads that owner under the holder's mutex.
    TARVEX2Interface::GetInstance().Enroll(made.get());
    return made;
}

CameraConnector::~CameraConnector() {
    // The process's end learns on which thread this ending runs, and never waits for its own.
    TARVEX2Interface::GetInstance().DestroyingOn(this);
    PendingGiveBacks::Begins(this);
    // The steps under locks are members: the analysis does not check a destructor's body.
    EndCallbackThreadForGood();
    DisconnectForGood();
    StopReceiveThread();
    // Joins the device-event thread only now that the device is back: that thread may wait for it.
    devEventManager.reset();
    DeactivateAllBuffers();
    // Without their locks: the connector's threads are joined or let go, nothing else reaches it.
    bufferMap.clear();
    pendingBuffers.clear();
    heldBuffer.reset();
    if (loader) {
        // The plug-and-play slot goes with this connector; the last drop took it out of the watcher.
        // The watcher may still be delivering to it, having looked it up before a disconnect took
        // it out without waiting. A delivery that waits for this thread is inside the application's
        // callback, past its use of the slot: so that wait may give up.
        PnpEventManager& watcher = *loader->GetPnpEventManager();
        watcher.AwaitCalls(watcher.CallsOf(&pnpSlot));
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
    }
    PendingGiveBacks::Finish(this);
    // Last: until here the end of the library for the process waits for this ending.
    TARVEX2Interface::GetInstance().Withdraw(this);
}

void CameraConnector::EndCallbackThreadForGood() {
    ScopedLock<OwnedMutex> control(callbackControlMutex);
    JoinCallbackThread(Waits::Kind::MayGiveUp);
}

void CameraConnector::DisconnectForGood() {
    ScopedLock<OwnedMutex> lock(stateMutex);
    // Nobody is left to learn of a failure: each step goes as far as it can (Deinit traces
    // what it could not undo), and the device goes back below all the same.
    BestEffort(stateMutex, [this]() VIREON_REQUIRES(stateMutex) { DisableUpdateModeLocked(); });
    if (connected && loader) {
        BestEffort([this] { loader->GetPnpEventManager()->RemoveCamera(*this); });
    }
    firmwareUpdate.reset();
    BestEffort(stateMutex, [this]() VIREON_REQUIRES(stateMutex) { Deinit(); });
    if (connected) {
        ReleaseDevice();
    }
    SetConnected(false);
}

// Buffers still held by images keep their own loader reference; they no longer go back to a
// stream that has gone with this connector.
void CameraConnector::DeactivateAllBuffers() {
    ScopedLock<OwnedMutex> lock(bufferMutex);
    DeactivateBuffers();
}

bool CameraConnector::StopReceiveThread() {
    ScopedLock<OwnedMutex> lock(startStopMutex);
    if (!receiveThread.Started()) {
        return true;
    }
    try {
        if (stream != nullptr) {
            stream->StopAcquisition();
        }
    } catch (...) {
        VIREON_TRACE(3, Label(), "CameraConnector::StopReceiveThread", this,
                     "Could not stop the data stream of device '" + Label() + "'.");
    }
    stopReceiving = true;
    const bool joined = receiveThread.End();
    acquisitionRunning = false;
    return joined;
}

bool CameraConnector::StopThreads() {
    bool joined;
    {
        ScopedLock<OwnedMutex> control(callbackControlMutex);
        joined = JoinCallbackThread(Waits::Kind::MayGiveUp);
    }
    return StopReceiveThread() && joined;
}

void CameraConnector::EndApplicationUse() {
    if (ForkGate::InChild()) {
        return;  // the callbacks run on the parent's threads, which the child does not have
    }
    try {
        if (ProcessEnd::Begun()) {
            // The image-callback thread is the end's to stop, and the end (the exiting thread, for
            // good) may hold the locks of its join: the callback is only taken out, as the others
            // are, and the revoke waits as it does during the end (core/lifecycle/CallbackRegistry.h),
            // also when the end's step took the callback out first.
            imageCallbacks.RevokeAll();
        } else {
            DisableImageCallback();
        }
    } catch (...) {
        VIREON_TRACE(4, Label(), "CameraConnector::EndApplicationUse", this,
                     "Could not end the image callback: it may still be called.");
    }
    try {
        devEventManager->DisableEventCallback("");
    } catch (...) {
        VIREON_TRACE(4, Label(), "CameraConnector::EndApplicationUse", this,
                     "Could not end the event callbacks: they may still be called.");
    }
    if (!loader) {
        return;
    }
    try {
        StopPnPCallback(*loader->GetPnpEventManager());
    } catch (...) {
        VIREON_TRACE(4, Label(), "CameraConnector::EndApplicationUse", this,
                     "Could not end the plug-and-play callback: it may still be called.");
    }
}

bool CameraConnector::EndForProcess() {
    // One step of the end: any lock or wait in it has the end's deadline, and a lock that this very
    // thread holds (it ends the process from a line or a callback under it) gives up at once.
    ProcessEnd::Step step;
    EndPolls ending(*this, PollEnd::Disconnect);
    try {
        if (!StopThreads()) {
            return false;
        }
        {
            ScopedLock<OwnedMutex> state(stateMutex);
            if (updateMode) {
                // Closed, not reopened: nobody streams any more.
                if (updateDevice != nullptr) {
                    // The release of the consumer library closes what is left open.
                    BestEffort(stateMutex, [this]() VIREON_REQUIRES(stateMutex) { updateDevice->Close(); });
                }
                updateDevice = nullptr;
                SetUpdateMode(false);
            }
            try {
                DisconnectLocked();  // a step that gave up is seen below, whatever the disconnect caught
            } catch (const ProcessEnd::GaveUp&) {
                throw;
            } catch (...) {
                // The release of the consumer library closes what the disconnect left open.
            }
        }
        // Its device-event thread may wait for a callback of the application; a late drop of
        // this connector then only frees memory. Joined without stateMutex, which that callback may
        // be waiting for.
        devEventManager->EndDispatch();
        if (!step.Complete()) {
            return false;
        }
        ScopedLock<OwnedMutex> state(stateMutex);
        endedForProcess = true;
        firmwareUpdate.reset();
        ScopedLock<OwnedMutex> lock(bufferMutex);
        DeactivateBuffers();
    } catch (...) {
        // A lock or wait past the end's deadline (ProcessEnd::GaveUp) or a failed step: the connector
        // stays as it is, and the end reports itself incomplete.
        return false;
    }
    return step.Complete();
}

// The callback is only taken out here, with no wait of the registry's: the process's end may not wait
// for it past its deadline, and the join waits for a running call anyway.
bool CameraConnector::JoinCallbackThread(Waits::Kind kind) {
    imageCallbacks.UnfileAll();
    stopCallbackThread = true;
    callbackJoinRequested = true;
    {
        // The flags above are atomics, which the thread also reads while it watches the queue
        // without the lock. Held so that a thread between its look and its sleep gets the notify.
        ScopedLock<BoostMutex> lock(queueMutex);
        WakeCallbackThread();
    }
    const bool joined = callbackThread.End(kind);
    callbackJoinRequested = false;
    // A callback that re-enabled itself while it was being stopped stays stopped.
    imageCallbacks.UnfileAll();
    return joined;
}
