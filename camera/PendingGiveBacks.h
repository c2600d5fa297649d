#pragma once

// Cameras that the library is still ending after the application let go of them. The connector of a
// camera ends where its last reference goes, and that may be a thread of the library that held it
// a little longer (the image-callback thread around the callback, a plug-and-play switch, a trace
// line on the receive thread): the connector then gives its device back only after the application's
// delete has returned. A connect that finds no free device waits for such give-backs, then searches
// again.

#include <cstdint>

class CameraConnector;

class PendingGiveBacks {
public:
    // An application object (camera object, camera file, firmware updater) takes or lets go of
    // the connector. When the last one lets go, the connector's callbacks end (EndApplicationUse); then,
    // if it is connected, its ending is filed; the caller still holds its reference then.
    static void Hold(CameraConnector& camera);
    static void Release(CameraConnector& camera);
    // The connector's destruction begins on the calling thread.
    static void Begins(const CameraConnector* camera);
    // The connector has closed its device and given it back.
    static void GaveBack(const CameraConnector* camera);
    // Called last in the connector's destructor.
    static void Finish(const CameraConnector* camera);
    // Taken before a connect's first search: marks the endings filed so far, or gives 0 when none
    // of them is one that the calling thread waits for.
    static std::uint64_t Mark();
    // Waits, at most Waits::kTeardownLimit, until the endings filed up to `mark` that the calling
    // thread waits for have given their devices back; an ending that outlasts one such wait (a
    // callback that never returns) is not waited for again. False at once for the mark 0, else
    // true (search again: an ending may also have gone between the search and this call). No
    // thread waits for an ending that waits for it:
    // - a connector's image-callback and receive threads are joined by its destruction before it
    //   gives its device back (or run it): they do not wait for that connector's ending, and while
    //   that connector is ending they wait for no ending at all, since another ending may wait for
    //   them (two image callbacks that drop their own cameras and connect again);
    // - every other thread waits for the give-back alone, which no thread's callback holds up:
    //   the device-event dispatch thread is joined only after it, and endings that the library's
    //   own threads let go run on threads of their own (CameraConnector::Make);
    // - and the wait goes through core/lifecycle/Waits.h: one whose ending waits for the calling thread,
    //   through any chain, gives up at once.
    static bool AwaitEarlier(std::uint64_t mark);
};
