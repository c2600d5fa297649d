#pragma once

// A camera engine as discovery sees it. The plug-and-play watcher switches the engine of a device
// offline and online, and the holder ends every engine at the process's end; camera/'s engine
// implements it, so that discovery depends on nothing of camera/.

#include <memory>
#include <string>

class Engine {
public:
    virtual std::string DeviceId() const = 0;
    virtual std::string Label() const = 0;
    // Switches made by the watcher's poll thread.
    virtual void GoOnline() = 0;
    virtual void GoOffline() = 0;
    // The engine's step of the process's end; false when it gave up and the engine stays as it is.
    virtual bool EndForProcess() = 0;
    // A strong reference, empty once the engine's destruction has begun.
    virtual std::shared_ptr<Engine> Alive() = 0;

protected:
    ~Engine() = default;
};
