#pragma once

// A camera's connector as discovery sees it: what discovery switches. The plug-and-play watcher
// switches the connector of a device offline and online, and the holder ends every connector at the
// process's end; camera/'s CameraConnector implements it, so that discovery depends on nothing of
// camera/.

#include <memory>
#include <string>

class SwitchedConnector {
public:
    virtual std::string DeviceId() const = 0;
    virtual std::string Label() const = 0;
    // Switches made by the watcher's poll thread.
    virtual void GoOnline() = 0;
    virtual void GoOffline() = 0;
    // The connector's step of the process's end; false when it gave up and the connector stays as it
    // is.
    virtual bool EndForProcess() = 0;
    // A strong reference, empty once the connector's destruction has begun.
    virtual std::shared_ptr<SwitchedConnector> Alive() = 0;

protected:
    ~SwitchedConnector() = default;
};
