#pragma once

// Steps whose failure the library drops on purpose, named so at the call: a clean-up on a path
// that fails or ends anyway (the failure that matters is the one already on its way, or there is
// nobody left to tell), a pass that the next one repeats (a rescan, a plug-and-play poll), a
// question with an answer to fall back on. Every other failure is raised as a library exception
// or written as a trace line.

#include <utility>

#include "core/ThreadAnnotations.h"

// Both run `step` at once on the calling thread, with the caller's locks held: a step may require
// them (VIREON_REQUIRES), which the thread-safety analysis does not follow into these templates.

// Runs `step`; whatever it raises is dropped.
template <class Step>
void BestEffort(Step&& step) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    try {
        std::forward<Step>(step)();
    } catch (...) {
    }
}

// What `step` returns, or `fallback` when it raises.
template <class T, class Step>
T BestEffortOr(T fallback, Step&& step) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        return fallback;
    }
}
