#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CTarvex2Loader;

// The process-wide holder of the consumer library. Shares out one device loader and destroys it
// when the last user lets go. Every user first releases its own reference, then calls Disconnect.
class TARVEX2Interface final {
public:
    static TARVEX2Interface& GetInstance();

    // The shared loader, created on the first request.
    virtual std::shared_ptr<CTarvex2Loader> Connect();
    // The current loader without creating one.
    virtual std::weak_ptr<CTarvex2Loader> GetActiveLoader();
    // Destroys the loader when the holder's reference is the only one left.
    virtual void Disconnect();
    // Empty when the consumer library gives its system list; otherwise why it cannot (it could
    // not set itself up). Asked again on every call: the cause may have been mended.
    std::string ConsumerLibraryFailure();

    TARVEX2Interface(const TARVEX2Interface&) = delete;
    TARVEX2Interface& operator=(const TARVEX2Interface&) = delete;

private:
    TARVEX2Interface();
    ~TARVEX2Interface();

    // Destroys a loader outside the holder mutex: destruction joins the plug-and-play thread,
    // which may itself be waiting for this mutex. On that very thread (its last user let go
    // during a plug-and-play switch) the destruction moves to a helper thread instead, because
    // a thread cannot join itself.
    void Retire(std::shared_ptr<CTarvex2Loader> last);
    // At process exit: stops the plug-and-play thread and the receive and image-callback threads
    // of every camera filed with it, joining all but the calling thread.
    static void StopThreadsAtExit(CTarvex2Loader& current);
    // Under the holder mutex: waits until no loader is being destroyed.
    void AwaitRetirement(std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    std::shared_ptr<CTarvex2Loader> loader;
    std::condition_variable retired;
    bool retiring = false;
    std::thread retirer;
};
