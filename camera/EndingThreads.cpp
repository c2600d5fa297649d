#include "camera/EndingThreads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

struct Workers {
    std::mutex mutex;
    std::list<Worker> running;
};

// Never freed: an ending may still run while the process's statics are destroyed.
Workers& State() {
    static Workers* const state = new Workers;
    return *state;
}

}  // namespace

void EndingThreads::Run(std::function<void()> ending) {
    {
        Workers& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto it = state.running.begin(); it != state.running.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = state.running.erase(it);
            } else {
                ++it;
            }
        }
        Worker worker;
        try {
            worker.thread = std::thread([ending, done = worker.done] {
                ending();
                done->store(true);
            });
            state.running.push_back(std::move(worker));
            return;
        } catch (const std::system_error&) {
        }
    }
    ending();
}
