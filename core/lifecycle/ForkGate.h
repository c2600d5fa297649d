#pragma once

#include <atomic>

// The one check of a child of fork. Such a child owns none of the parent's threads: a lock that one
// of them held at the fork stays held for ever, and a join of one never returns. A fork made after
// the library's first use marks the child, and every entry point, and every path that reaches the
// consumer library or the trace library, asks here first, before it takes any lock:
// - a call that reaches a camera or the consumer library raises NoAccessException(kForkedText),
//   also through objects of the parent;
// - no trace line is written, and the trace library is neither waited for nor unloaded;
// - a drop only frees memory, or leaves the object in place: nothing is joined or released.
// Work on memory the child holds (converting an image) goes on as before.
class ForkGate {
public:
    static constexpr const char* kForkedText =
        "The consumer library is not available in a child of fork: the parent's threads are not in it.";

    // Registers the fork handler, once. Called at the library's first use. The handler takes no
    // lock, so a fork from anywhere (a trace callback, under any lock of the library) cannot stall.
    static void Arm();

    // This process is a child of a fork made after Arm. Set before any other thread of the child
    // exists, and never cleared: a relaxed read is enough.
    static bool InChild() { return child.load(std::memory_order_relaxed); }

    // Raises NoAccessException(kForkedText) in such a child; writes no trace line.
    static void Check();

private:
    static void MarkChild();
    static inline std::atomic<bool> child{false};
};
