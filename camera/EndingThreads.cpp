/*
 * Runs each ending on a thread of its own, kept joinable in a process-wide list under one mutex. A
 * worker marks itself done under that mutex and notifies, and the next Run or AwaitAll joins and
 * erases the finished workers. AwaitAll's wait passes over workers that are done, the calling
 * thread itself and those whose subject is the skipped one.
 */
#include "camera/EndingThreads.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

struct Worker {
    std::thread thread;
    const void* subject = nullptr;
    bool done = false;
};

struct Workers {
    std::mutex mutex;
    std::condition_variable finished;
    std::list<Worker> running;

    // Under the mutex.
    void JoinFinished() {
        for (auto it = running.begin(); it != running.end();) {
            if (it->done) {
                it->thread.join();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Never freed: an ending may still run while the process's statics are destroyed.
Workers& State() {
    static Workers* const state = new Workers;
    return *state;
}

}  // namespace

void EndingThreads::Run(std::function<void()> ending, const void* subject) {
    {
        Workers& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.JoinFinished();
        Worker& worker = state.running.emplace_back();
        worker.subject = subject;
        try {
            // The list's nodes stay where they are until erased, and only finished ones are.
            worker.thread = std::thread([ending, &worker, &state] {
                ending();
                // Set under the mutex so that a waiter cannot miss it between its check and its
                // sleep; a join on a thread that is done waits at most for it to release this
                // lock.
                std::lock_guard<std::mutex> done(state.mutex);
                worker.done = true;
                state.finished.notify_all();
            });
            return;
        } catch (const std::system_error&) {
            // No thread could be made: the empty entry is removed, and the ending runs below on
            // this thread, outside the lock.
            state.running.pop_back();
        }
    }
    ending();
}

bool EndingThreads::AwaitAll(std::chrono::milliseconds limit, const void* skipped) {
    Workers& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    const std::thread::id self = std::this_thread::get_id();
    bool skipping = false;
    // skipping is reset at each evaluation, so it reflects only the last check; a skipped worker
    // that is still running makes the result false even when the wait succeeds.
    const bool finished = state.finished.wait_for(lock, limit, [&] {
        skipping = false;
        for (const Worker& worker : state.running) {
            if (worker.done || worker.thread.get_id() == self) {
                continue;
            }
            if (skipped == nullptr || worker.subject != skipped) {
                return false;
            }
            skipping = true;
        }
        return true;
    });
    state.JoinFinished();
    return finished && !skipping;
}
