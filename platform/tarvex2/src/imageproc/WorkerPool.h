#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TARVEX2::imageproc {

// Helper threads that split one conversion into tasks. Threads start on the first parallel run and stop
// with the pool. Several callers may run at once; each one also works on its own tasks, so a run never
// waits for a busy pool to make progress.
class WorkerPool {
public:
    explicit WorkerPool(unsigned helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Calls task(i) for every i in [0, count) and returns when all calls are done. The first exception
    // that a task throws is rethrown here after the others have finished.
    void Run(std::size_t count, const std::function<void(std::size_t)>& task);

    static unsigned DefaultHelpers();

private:
    struct Job;
    void StartLocked();
    void WorkerLoop();
    bool WatchForJob() const;
    static bool WorkOn(Job& job);

    const unsigned helpers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::atomic<std::size_t> queued_{0};  // jobs_.size(), readable without the mutex
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace TARVEX2::imageproc
