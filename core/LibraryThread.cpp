/*
 * A per-thread flag, set by MarkCurrent and never cleared.
 */
#include "core/LibraryThread.h"

namespace {

thread_local bool libraryThread = false;

}  // namespace

void LibraryThread::MarkCurrent() { libraryThread = true; }

bool LibraryThread::IsCurrent() { return libraryThread; }
