#include "core/LibraryThread.h"

namespace {

thread_local bool libraryThread = false;
thread_local const void* joiningEngine = nullptr;
thread_local const void* endingEngine = nullptr;

}  // namespace

void LibraryThread::MarkCurrent(const void* joinedBy) {
    libraryThread = true;
    joiningEngine = joinedBy;
}

bool LibraryThread::IsCurrent() { return libraryThread; }

const void* LibraryThread::AwaitedEnding() { return endingEngine != nullptr ? endingEngine : joiningEngine; }

LibraryThread::EndingHere::EndingHere(const void* engine) : outer(endingEngine) { endingEngine = engine; }

LibraryThread::EndingHere::~EndingHere() { endingEngine = outer; }
