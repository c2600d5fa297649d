#pragma once

// Threads that the library starts and on which application code runs (callbacks, trace lines):
// the image-callback and receive threads, the event dispatch threads and the plug-and-play poll
// thread. Whatever the application lets go of there must not join another of these threads in
// place, since that thread may be waiting for this one.
class LibraryThread {
public:
    // Called first on each such thread.
    static void MarkCurrent();
    static bool IsCurrent();
};
