#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// Counts calls running inside a library that may be unloaded. Every thread counts on a cache line
// of its own (threads share lines only beyond kStripes), so frequent calls from several threads do
// not contend; the unloader sums the lines.
//
// Callers count (seq_cst) before loading an entry point; the unloader clears the entry points
// (seq_cst) before summing: a call whose count the sum missed loads a cleared entry point.
class InFlightCalls {
public:
    class Scope {
    public:
        explicit Scope(InFlightCalls& calls) : calls(calls), count(calls.Mine()), outer(innermost) {
            count.fetch_add(1);
            innermost = this;
        }
        ~Scope() {
            innermost = outer;
            count.fetch_sub(1);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class InFlightCalls;
        const InFlightCalls& calls;
        std::atomic<int>& count;
        const Scope* outer;
    };

    // The calls of the calling thread (one that ends the process from inside a call waits for
    // none of its own).
    int OfThisThread() const {
        int own = 0;
        for (const Scope* scope = innermost; scope != nullptr; scope = scope->outer) {
            own += &scope->calls == this ? 1 : 0;
        }
        return own;
    }

    int Total() const {
        int total = 0;
        for (const Stripe& stripe : stripes) {
            total += stripe.count.load();
        }
        return total;
    }

private:
    static constexpr std::size_t kStripes = 32;
    struct alignas(64) Stripe {
        std::atomic<int> count{0};
    };

    std::atomic<int>& Mine() {
        static std::atomic<std::size_t> nextThread{0};
        thread_local const std::size_t index = nextThread.fetch_add(1, std::memory_order_relaxed) % kStripes;
        return stripes[index].count;
    }

    std::array<Stripe, kStripes> stripes{};
    // The calling thread's innermost scope; each links to the one it runs in.
    static inline thread_local const Scope* innermost = nullptr;
};
