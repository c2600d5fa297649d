#pragma once

// Threads that the library starts and on which application code runs (callbacks, trace lines):
// the image-callback and receive threads, the event dispatch threads, the plug-and-play poll
// thread and the ending threads. Whatever the application lets go of there must not join another
// of these threads in place, since that thread may be waiting for this one. Each is marked by its
// owner (core/OwnedThread.h) before its body runs.
class LibraryThread {
public:
    static void MarkCurrent();
    static bool IsCurrent();
};
