#pragma once

// Cameras that the library is still ending after the application let go of them. The engine of a
// camera ends where its last reference goes, and that may be a thread of the library that held it
// a little longer (the image-callback thread around the callback, a plug-and-play switch, a trace
// line on the receive thread): the engine then gives its device back only after the application's
// delete has returned. A connect waits for such endings before it looks for a free device.

#include <chrono>

class CameraConnector;

class CameraEndings {
public:
    // How long a connect waits for the endings filed before it. An ending that outlasts one such
    // wait (a callback that never returns) is not waited for again.
    static constexpr std::chrono::seconds kWaitLimit{5};

    // An application object (camera object, camera file, firmware updater) takes or lets go of
    // the engine. When the last one lets go of a connected engine, its ending is filed; the caller
    // still holds its reference then.
    static void Hold(CameraConnector& camera);
    static void LetGo(CameraConnector& camera);
    // Called last in the engine's destructor.
    static void Finish(const CameraConnector* camera);
    // Waits until every ending filed before the call has finished, at most kWaitLimit. The engine
    // whose image callback the calling thread runs, if any, ends only after this thread returns:
    // its ending is not waited for.
    static void AwaitEarlier();
};
