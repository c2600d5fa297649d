#pragma once

// Steps whose failure the library drops on purpose, named so at the call: a clean-up on a path
// that fails or ends anyway (the failure that matters is the one already on its way, or there is
// nobody left to tell), a pass that the next one repeats (a rescan, a plug-and-play poll), a
// question with an answer to fall back on. Every other failure is raised as a library exception
// or written as a trace line.

#include <utility>

#include "core/ThreadAnnotations.h"

// Both run `step` at once on the calling thread, with the caller's locks held. A step that requires
// locks (VIREON_REQUIRES) goes through the forms that name them, `held`: the analysis checks that
// the caller holds them, though it does not follow the step into these templates.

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

// BestEffort of a step that requires `held` (one lock, or two), which the caller holds.
template <class M, class Step>
void BestEffort([[maybe_unused]] M& held, Step&& step) VIREON_REQUIRES(held)
    VIREON_NO_THREAD_SAFETY_ANALYSIS {
    BestEffort(std::forward<Step>(step));
}
template <class M1, class M2, class Step>
void BestEffort([[maybe_unused]] M1& held, [[maybe_unused]] M2& alsoHeld, Step&& step)
    VIREON_REQUIRES(held, alsoHeld) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    BestEffort(std::forward<Step>(step));
}

// BestEffortOr of a step that requires `held`, which the caller holds.
template <class T, class M, class Step>
T BestEffortOr(T fallback, [[maybe_unused]] M& held, Step&& step) VIREON_REQUIRES(held)
    VIREON_NO_THREAD_SAFETY_ANALYSIS {
    return BestEffortOr(std::move(fallback), std::forward<Step>(step));
}
