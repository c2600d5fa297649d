#pragma once

// Threads that the library starts and on which application code runs (callbacks, trace lines):
// the image-callback and receive threads, the event dispatch threads and the plug-and-play poll
// thread. Whatever the application lets go of there must not join another of these threads in
// place, since that thread may be waiting for this one.
class LibraryThread {
public:
    // Called first on each such thread. `joinedBy`: the camera engine whose ending joins this
    // thread (its image-callback, receive and device-event threads), or null.
    static void MarkCurrent(const void* joinedBy = nullptr);
    static bool IsCurrent();

    // The engine whose ending waits for the calling thread: the one that joins it, or the one
    // whose ending runs on it (EndingHere); null for none. The process's end, when it runs on
    // this thread, must not wait for that ending.
    static const void* AwaitedEnding();

    // Marks the ending of `engine` as running on the calling thread for the scope's time.
    class EndingHere {
    public:
        explicit EndingHere(const void* engine);
        ~EndingHere();
        EndingHere(const EndingHere&) = delete;
        EndingHere& operator=(const EndingHere&) = delete;

    private:
        const void* outer;
    };
};
