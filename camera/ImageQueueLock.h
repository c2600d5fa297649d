#pragma once

// How the image queue's lock (CameraConnector::queueMutex) is taken by the receive thread, the
// polls and the image-callback thread, and how their waits spin.

#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

namespace ImageQueueLock {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The image queue's lock is held for a few steps only: a thread that finds it taken spins
// briefly before it sleeps, since sleeping and waking cost both threads a system call.
constexpr int kLockSpins = 64;

inline boost::unique_lock<boost::mutex> Take(boost::mutex& mutex) {
    for (int attempt = 0; attempt < kLockSpins; ++attempt) {
        if (mutex.try_lock()) {  // lock unseen: the native mutex; the analysis checks the ConditionLock it locks for
            return boost::unique_lock<boost::mutex>(mutex, boost::adopt_lock);
        }
        CpuRelax();
    }
    return boost::unique_lock<boost::mutex>(mutex);
}

}  // namespace ImageQueueLock
