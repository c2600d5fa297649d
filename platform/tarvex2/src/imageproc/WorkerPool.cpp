#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

namespace TARVEX2::imageproc {
namespace {

// Conversions of a video stream follow each other closely: a helper that ran out of work watches for the
// next job this long before it sleeps, and a caller watches for its last task before it sleeps, so that
// neither waits for a wake-up through the kernel. Watching yields the processor to anything runnable,
// so a busy machine loses little to it.
constexpr std::chrono::microseconds kWatchTime{100};

template <typename Ready>
bool Watch(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + kWatchTime;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

struct WorkerPool::Job {
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex doneMutex;
    std::condition_variable done;
    std::exception_ptr error;  // guarded by doneMutex
};

WorkerPool::WorkerPool(unsigned helpers) : helpers_(helpers) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
}

unsigned WorkerPool::DefaultHelpers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, 8u) - 1;
}

void WorkerPool::StartLocked() {
    while (threads_.size() < helpers_) {
        threads_.emplace_back([this] { WorkerLoop(); });
    }
}

// Claims and runs tasks of the job until none is left; true when this call finished its last task.
bool WorkerPool::WorkOn(Job& job) {
    bool any = false;
    for (;;) {
        const std::size_t i = job.next.fetch_add(1);
        if (i >= job.count) {
            return any;
        }
        any = true;
        std::exception_ptr error;
        try {
            (*job.task)(i);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            std::lock_guard<std::mutex> lock(job.doneMutex);
            if (!job.error) {
                job.error = error;
            }
        }
        if (job.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == job.count) {
            // Under the mutex, so that a caller between its check and its wait cannot miss the signal.
            std::lock_guard<std::mutex> lock(job.doneMutex);
            job.done.notify_all();
        }
    }
}

bool WorkerPool::WatchForJob() const {
    return Watch([this] { return queued_.load(std::memory_order_acquire) != 0; });
}

void WorkerPool::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (jobs_.empty() && !stopping_) {
            lock.unlock();
            WatchForJob();
            lock.lock();
        }
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) {
            return;
        }
        std::shared_ptr<Job> job = jobs_.front();
        lock.unlock();
        WorkOn(*job);
        lock.lock();
        // Every task of the job is claimed: nobody needs to find it in the queue any more.
        auto it = std::find(jobs_.begin(), jobs_.end(), job);
        if (it != jobs_.end()) {
            jobs_.erase(it);
            queued_.store(jobs_.size(), std::memory_order_release);
        }
    }
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    if (count > 1 && helpers_ > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        StartLocked();
        jobs_.push_back(job);
        queued_.store(jobs_.size(), std::memory_order_release);
        wake_.notify_all();
    }
    WorkOn(*job);
    const auto finished = [&] { return job->finished.load(std::memory_order_acquire) == job->count; };
    if (!Watch(finished)) {
        std::unique_lock<std::mutex> lock(job->doneMutex);
        job->done.wait(lock, finished);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(jobs_.begin(), jobs_.end(), job);
        if (it != jobs_.end()) {
            jobs_.erase(it);
            queued_.store(jobs_.size(), std::memory_order_release);
        }
    }
    std::lock_guard<std::mutex> lock(job->doneMutex);
    if (job->error) {
        std::rethrow_exception(job->error);
    }
}

}  // namespace TARVEX2::imageproc
