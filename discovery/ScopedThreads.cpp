#include "discovery/ScopedThreads.h"

#include <utility>

ScopedThreads::ScopedThreads()
    : ScopedThreads([](Body body) { return std::thread(std::move(body)); }) {}

ScopedThreads::ScopedThreads(Launcher launcher) : launcher(std::move(launcher)) {}

ScopedThreads::~ScopedThreads() { JoinAll(); }

void ScopedThreads::Start(Body body) {
    threads.reserve(threads.size() + 1);
    threads.push_back(launcher(std::move(body)));
}

void ScopedThreads::JoinAll() {
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads.clear();
}
