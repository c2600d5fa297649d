/*
 * Arm registers a child-side fork handler exactly once, through a static initializer. That handler
 * sets the flag that Check turns into NoAccessException.
 */
#include "core/lifecycle/ForkGate.h"

#include <pthread.h>

#include "vireon/ZylException.h"

void ForkGate::Arm() {
    static const bool armed = [] {
        pthread_atfork(nullptr, nullptr, &MarkChild);
        return true;
    }();
    (void)armed;
}

void ForkGate::MarkChild() { child.store(true, std::memory_order_relaxed); }

void ForkGate::Check() {
    if (InChild()) {
        throw Vireon::NoAccessException(kForkedText);
    }
}
