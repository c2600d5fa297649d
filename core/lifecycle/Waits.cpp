#include "core/lifecycle/Waits.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/TraceMessage.h"
#include "core/lifecycle/ProcessEnd.h"

namespace {

using Thread = Waits::Thread;

struct Entry {
    Waits::Kind kind = Waits::Kind::MayGiveUp;
    std::vector<Thread> targets;
    // A later wait closed a circle through this one and broke it here.
    bool broken = false;
};

// The entries of this thread's outer waits, innermost last, each restored when the wait inside it
// ends.
thread_local std::vector<Entry> outerEntries;

struct Graph {
    Mutex graphMutex;
    std::unordered_map<Thread, Entry> waiting VIREON_GUARDED_BY(graphMutex);

    // Files the calling thread's wait of `kind`; true when it runs inside another wait of the
    // thread (a trace line's callback that waits), whose entry Leave gives back.
    bool Enter(Waits::Kind kind) {
        ScopedLock<Mutex> lock(graphMutex);
        const auto [entry, first] = waiting.try_emplace(std::this_thread::get_id());
        if (!first) {
            outerEntries.push_back(std::move(entry->second));
        }
        entry->second = Entry{kind, {}, false};
        return !first;
    }

    void Leave(bool inner) {
        ScopedLock<Mutex> lock(graphMutex);
        if (inner) {
            waiting[std::this_thread::get_id()] = std::move(outerEntries.back());
            outerEntries.pop_back();
        } else {
            waiting.erase(std::this_thread::get_id());
        }
    }

    // Whether a chain of waits leads from `from` to `self`; `path` gets the waiting threads along it.
    bool Leads(Thread from, Thread self, std::vector<Thread>& path, std::unordered_set<Thread>& seen) const
        VIREON_REQUIRES(graphMutex) {
        if (from == self) {
            return true;
        }
        if (!seen.insert(from).second) {
            return false;
        }
        const auto found = waiting.find(from);
        if (found == waiting.end()) {
            return false;
        }
        path.push_back(from);
        for (const Thread target : found->second.targets) {
            if (Leads(target, self, path, seen)) {
                return true;
            }
        }
        path.pop_back();
        return false;
    }

    bool Closes(Thread target, Thread self, std::vector<Thread>& path) const VIREON_REQUIRES(graphMutex) {
        std::unordered_set<Thread> seen;
        path.clear();
        return Leads(target, self, path, seen);
    }
};

// Never freed: threads wait while the process's statics are destroyed.
Graph& TheGraph() {
    static Graph* const graph = new Graph;
    return *graph;
}

}  // namespace

Waits::Outcome Waits::GaveUp(Outcome outcome) {
    ProcessEnd::NoteGaveUp();
    return outcome;
}

bool Waits::WouldCloseCircle(Thread target) {
    const Thread self = std::this_thread::get_id();
    Graph& graph = TheGraph();
    ScopedLock<Mutex> lock(graph.graphMutex);
    std::vector<Thread> path;
    return graph.Closes(target, self, path);
}

// The constructor and destructor only call the graph's members, whose lock the analysis checks.
Waits::Waiting::Waiting(Kind kind) : inner(TheGraph().Enter(kind)) {}

Waits::Waiting::~Waiting() { TheGraph().Leave(inner); }

bool Waits::Waiting::For(const std::vector<Thread>& targets) {
    const Thread self = std::this_thread::get_id();
    bool deadlock = false;
    {
        Graph& graph = TheGraph();
        ScopedLock<Mutex> lock(graph.graphMutex);
        Entry& entry = graph.waiting[self];
        if (entry.broken) {
            entry.targets.clear();
            return false;
        }
        entry.targets.clear();
        std::vector<Thread> path;
        for (const Thread target : targets) {
            if (!graph.Closes(target, self, path)) {
                entry.targets.push_back(target);
                continue;
            }
            if (entry.kind == Kind::MayGiveUp) {
                entry.targets.clear();
                return false;
            }
            // This wait may not give up: the circle breaks at a wait along it that may.
            Entry* breakable = nullptr;
            for (const Thread waiter : path) {
                Entry& other = graph.waiting[waiter];
                if (other.kind == Kind::MayGiveUp) {
                    breakable = &other;
                    break;
                }
            }
            if (breakable != nullptr) {
                breakable->broken = true;
            } else {
                deadlock = !reportedDeadlock;
            }
            entry.targets.push_back(target);
        }
    }
    if (deadlock) {
        reportedDeadlock = true;
        TraceMessage(4, "Callbacks wait for each other's return: the application's threads deadlock.", "",
                     "Waits::Until", nullptr);
    }
    return true;
}
