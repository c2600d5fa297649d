#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/WideInteger.h"

class CamData;

namespace Vireon {

class BufferBase;
class CamInfo;
class CamUtils;
class Feature;
class FeatureList;
class FeatureStack;
class Image;
class ImageInfo;
class ZylEvent;
class ZylEventCallback;
class ZylImageCallback;
class ZylString;
class ZylStringList;

/// The camera object: connect by identifier, stream and fetch images, read and write features by
/// name, switch chunks and device events, write feature stacks, read and write camera memory, follow
/// plug-and-play events, and reach the camera's file access and firmware update (GetUtils). Copies
/// share one connection to the camera (disconnecting one disconnects all).
///
/// Availability: operations that need the device raise NotConnectedException "No device connected!"
/// when the camera is not connected, NoAccessException "Device is offline!" after the device was
/// removed and "Device is in update mode!" during a firmware update. Those marked "settings only"
/// below work on an unconnected camera too.
///
/// Threads: every operation may be called from any thread, on one camera object or on several
/// copies; they meet in the shared connection, whose locks guard it. Image, event and plug-and-play
/// callbacks run on the library's own threads, never on the caller's. The image callback runs
/// without the camera's locks: it may poll, clear images, stop or start streaming, change buffer
/// counts, write features and enable or disable the image callback. The image, device-event and
/// plug-and-play callbacks may also destroy the last copy of their camera object (or of another
/// camera, unless that camera's callbacks drop this one at the same moment), and may connect or
/// disconnect cameras. Trace callbacks are loggers and do none of this.
/// When the last object of a camera goes (camera objects, CamUtils, CamFile, CamUpdate), its image,
/// device-event and plug-and-play callbacks are disabled as their disables do: no call of them starts
/// afterwards, on any thread, and a running call is waited for on every thread but that callback's
/// own. So callbacks that drop each other's camera at the same moment wait for each other (the
/// application's deadlock), like a callback that waits for the thread that drops its camera.
/// Enabling another callback in a callback's place (image, device-event of the same name,
/// plug-and-play) ends the replaced one likewise: the enable returns once no call of it runs on
/// another thread, and from inside the replaced callback at once.
/// These waits hold whoever took the callback out first: a disable, a drop or an enable in its place
/// returns only once the calls that began before it are over, also while another thread's disable
/// of the same callback is still waiting or the process's end has taken it out.
/// Inside the image callback the camera gives its device back only once
/// the callback has returned: a Connect of that device from there raises NotConnectedException
/// "No device with '<identifier>' found." at once. From the camera's device-event or plug-and-play
/// callback such a Connect waits for the device and succeeds.
///
/// Process exit: camera objects may live in globals. As the process's statics go, the library ends
/// before the consumer library: it stops its threads (a running image, device-event or plug-and-play
/// callback, also the camera list's, returns first) and disconnects every camera still connected,
/// all within one deadline of 5 s; what a call still holds past it stays as it is. From the start of that end, Connect raises
/// NoAccessException "The consumer library is not available: the process is ending.", also from
/// callbacks and threads that still run; operations that need the device meet a disconnected camera
/// (NotConnectedException "No device connected!"). A camera object destroyed after the end only
/// frees its memory. The last object of a camera dropped while the end runs still disables its
/// callbacks (no call of them starts afterwards); it waits for a running call only until the end's
/// deadline, and never for the call in which the process exits. From the start of the end, every
/// callback enable (image, device-event, plug-and-play) raises NoAccessException with the same text
/// and registers nothing, on a camera made before the end or after it.
///
/// Fork: a child of fork made after the library's first use owns none of the parent's threads.
/// There Connect and every other operation of a camera object (feature reads and writes included,
/// also through Feature objects, camera files and updaters of the parent) raise NoAccessException
/// "The consumer library is not available in a child of fork: the parent's threads are not in it.";
/// no trace line is written; camera objects copied from the parent are left as they are when they
/// go, and the child's end joins, disconnects and releases nothing.
class VIREON_API CamBase {
public:
    /// An unconnected camera.
    CamBase();
    /// A camera object sharing the other's connection.
    CamBase(const CamBase& other);
    /// Shares the other's connection; this object's former connection is released (and closed when
    /// this was its last holder).
    const CamBase& operator=(const CamBase& other);

    /// Releases this object's share of the connection; the last holder disconnects.
    virtual ~CamBase();
    /// Connects to the free camera that the identifier names: IPv4 or MAC address, transport-layer
    /// type, model, interface name or address, USB port id, USB3 Vision GUID, serial number, user
    /// name or device id; an empty identifier takes a free U3V camera first. An address match beats
    /// any other; among several matches the smallest serial number wins. A connected camera stays on
    /// its device and only traces a warning. Acquisition starts at once. A free matching camera is
    /// taken at once. When none matches while camera objects destroyed before this call are still
    /// giving their devices back on a thread of the library (see Threads), Connect waits for them, at
    /// most 5 s, and searches again; inside the image callback of a camera whose last object is gone
    /// it does not wait at all.
    /// Before it searches, it waits (at most 5 s) while the library's previous device loader, whose
    /// last user was just let go, still unregisters its plug-and-play interfaces, so that the camera
    /// is watched from its connect on; the constructors never wait for that.
    /// Raises NotConnectedException "No device with '<identifier>' found." when no free camera
    /// matches, NoAccessException when the matching ones cannot be opened or acquisition cannot start,
    /// FeatureAccessException "Could not create feature list." when the camera cannot be set up;
    /// the camera stays unconnected.
    virtual CamBase& Connect(const ZylString& identifier);
    /// Stops acquisition and closes the device; an unconnected camera only traces a warning.
    virtual CamBase& Disconnect();
    /// Whether the camera is connected (also while offline). Never raises.
    virtual bool IsConnected() const;
    /// Undoes the application's own StopStreaming (library-internal stops stay counted): acquisition
    /// runs again once nothing else holds it stopped. Raises as the availability check.
    virtual CamBase& StartStreaming();
    /// Stops acquisition until StartStreaming; feature writes never restart it meanwhile. A data
    /// stream that refuses to stop does not keep acquisition half running: it ends all the same
    /// (a level-4 trace line says so) and the next start stops the stream first.
    /// Raises as the availability check.
    virtual CamBase& StopStreaming();
    /// Whether acquisition runs (the receive thread exists). False after a start that failed (a
    /// restart after a buffer or feature change included): StartStreaming tries again. Never raises.
    virtual bool IsStreaming() const;
    /// The feature of that exact name. The returned reference lives as long as this camera
    /// object, also across offline periods and reconnects; copies of the Feature may outlive it.
    /// Raises NotConnectedException or NoAccessException (not connected, offline, in update mode)
    /// and FeatureAccessException (no such feature). Safe to call from several threads.
    virtual Feature& GetFeature(const ZylString& name) const;
    /// Whether the camera has a feature of this name or display name. Raises as the availability check.
    virtual bool HasFeature(const ZylString& name) const;
    /// Whether the feature is readable now; false for an unknown name. Raises as the availability check.
    virtual bool IsReadable(const ZylString& name) const;
    /// Whether the feature is writable now (may stop acquisition to find out); false for an unknown
    /// name. Raises as the availability check.
    virtual bool IsWritable(const ZylString& name) const;
    /// Writes a boolean feature. Raises as GetFeature and Feature::SetBool.
    virtual CamBase& SetFeature(const ZylString& name, bool value);
    /// Writes a feature as text (an enumeration's entry). Raises as GetFeature and Feature::SetString.
    virtual CamBase& SetFeature(const ZylString& name, const char* value);
    /// Writes a feature as text (an enumeration's entry). Raises as GetFeature and Feature::SetString.
    virtual CamBase& SetFeature(const ZylString& name, const ZylString& value);
    /// Writes a floating-point feature. Raises as GetFeature and Feature::SetDouble.
    virtual CamBase& SetFeature(const ZylString& name, double value);
    /// Writes an integer feature. Raises as GetFeature and Feature::SetInt.
    virtual CamBase& SetFeature(const ZylString& name, int value);
    /// Writes an integer feature. Raises as GetFeature and Feature::SetInt.
    virtual CamBase& SetFeature(const ZylString& name, std::int64_t value);
    /// Writes an integer feature, for the other integer types (unsigned, unsigned 64-bit, ...). A value
    /// above INT64_MAX is refused as Feature::operator= refuses it. Raises as GetFeature and
    /// Feature::SetInt.
    template <class T, EnableIfWideInteger<T> = 0>
    CamBase& SetFeature(const ZylString& name, T value)
    {
        return FitsInt64(value) ? SetFeature(name, static_cast<std::int64_t>(value))
                                : SetFeatureAboveInt64(name, static_cast<std::uint64_t>(value));
    }
    /// Executes a command feature. Raises as GetFeature and Feature::Execute.
    virtual CamBase& Execute(const ZylString& name);
    /// The camera's feature list. A list handed out never changes and lives as long as this camera
    /// object; after the camera went offline and came back, the next call hands out the new list.
    /// Raises as the availability check.
    virtual FeatureList& GetFeatureList();
    /// The runtime information features of the camera's transport layer (same lifetime rules as
    /// GetFeatureList). Raises as the availability check.
    virtual FeatureList& GetRuntimeInfoList();
    /// Writes every entry of the stack in order, in the camera's stacking mode, stopping acquisition
    /// around it. Raises as the availability check; FeatureAccessException "Could not access feature
    /// '<name>'!" when an entry names no feature of the camera (checked first: nothing is stopped or
    /// written then), and "<camera>; The stack was not applied to the camera!" when an entry cannot
    /// be written or committed (the stack is cancelled, nothing of it applied; a camera that refuses
    /// the cancel twice keeps the stack applied until the next WriteFeatureStack cancels it first).
    virtual CamBase& WriteFeatureStack(const FeatureStack& stack);
    /// How many images each stream buffer carries. Raises as the availability check.
    virtual std::uint32_t GetImagesPerBuffer();
    /// The layout of the image at this index of a stream buffer. Raises as the availability check;
    /// InvalidArgumentException "No image info for given index available!".
    virtual ImageInfo GetImageInfo(std::uint32_t index);
    /// Reads length bytes at address of the camera's memory into buffer, which must hold them.
    /// Raises as the availability check; FeatureAccessException "Could not read the requested memory
    /// region." when the camera refuses.
    virtual CamBase& ReadMemory(std::uint64_t address, void* buffer, std::uint64_t length);
    /// Writes length bytes from buffer to address of the camera's memory. Raises as the availability
    /// check; FeatureAccessException "Could not write the requested memory region.".
    virtual CamBase& WriteMemory(std::uint64_t address, const void* buffer, std::uint64_t length);
    /// The next image (the newest ones are kept, see SetImageBufferCycleCount), waiting up to timeout
    /// ms (0: no wait); an empty image when none came. Raises as the availability check;
    /// NoImageBufferException "No more image buffer available!" when no buffer is left to fill: the
    /// application's images hold every buffer, or none is announced (user buffer mode with every
    /// user buffer revoked). While the library itself stops and restarts acquisition (a feature
    /// write, a change of buffers) a poll waits up to its time-out instead. Other threads' calls on
    /// the camera (a restart, a revoke, ClearImages, a cycle-count change, a camera-file transfer)
    /// never hold a poll past its time-out, however long the consumer library takes. A waiting poll
    /// returns as soon as the camera begins to disconnect, to go offline at the removal of its
    /// device or to enter update mode (it raises as the availability check will once that is done),
    /// or the application begins to stop streaming (an empty image); a poll made while one of these
    /// is under way returns at once too. While an image callback is registered (EnableImageCallback)
    /// every image is the callback's: a poll, also one from inside the callback, takes none and
    /// returns an empty image after its time-out, and raises no NoImageBufferException.
    virtual Image GetImage(std::uint32_t timeout);
    /// Hands the images waiting to be polled back to the stream; without a stream (camera offline
    /// or disconnected) it drops them. Settings only.
    virtual CamBase& ClearImages();
    /// Delivers the images to the callback on the camera's image-callback thread, also across
    /// Disconnect and Connect: from the moment it is registered until DisableImageCallback, the
    /// images waiting in the queue (with the rest of a multi-image buffer that polling began) and
    /// every later one are the callback's, and GetImage gets none. The queue keeps the newest
    /// SetImageBufferCycleCount buffers for the callback as for polling: with the default count 1, a
    /// callback slower than the camera gets only the newest image each time it returns, and the
    /// older ones go back to the stream unseen (no trace line, no counter; the frame ids show the
    /// gap). A cycle count as high as the buffer count (SetImageBufferCount) keeps every image
    /// while a buffer is free. The images that the callback has not begun when it is disabled (those
    /// waiting in the queue, the rest of a multi-image buffer, also when the callback disables
    /// itself) go to GetImage: each image reaches exactly one of them, unless the cycle count hands
    /// it back first.
    /// The image passed to the callback stays valid and unchanged for the whole call, also when
    /// another thread disconnects, stops or restarts acquisition meanwhile, and those calls do not
    /// wait for the callback. Keep the callback alive until DisableImageCallback returns (see
    /// ZylImageCallback). Replacing another callback, it waits for that one's running call as
    /// DisableImageCallback does. Settings only; once the process ends, NoAccessException (see
    /// Process exit).
    virtual CamBase& EnableImageCallback(const ZylImageCallback& callback);
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    CamBase& EnableImageCallback(const ZylImageCallback&& callback) = delete;
    /// Stops the image callback; once it returns no call is running (also when called from the
    /// callback itself, for the calls after it). It waits for a running call: a callback that waits
    /// for the calling thread deadlocks. Settings only.
    virtual CamBase& DisableImageCallback();
    /// Streams into the application's buffers (AddUserBuffer) instead of internal ones; restarts a
    /// running acquisition (see SetImageBufferCount for a restart that fails). Settings only.
    virtual CamBase& SetUserBufferMode(bool enable);
    /// Whether user buffer mode is on. Settings only.
    virtual bool GetUserBufferMode();
    /// Adds an application buffer to stream into (used in user buffer mode); adding it twice does
    /// nothing. A buffer without registered memory is accepted: its images go into memory that the
    /// library allocates for it. Settings only. Raises InvalidArgumentException for a null buffer,
    /// registered memory with a null address or size 0, memory that another added buffer uses, or
    /// a buffer added to another camera. In user buffer mode a running acquisition restarts with it
    /// (see SetImageBufferCount for a restart that fails).
    virtual CamBase& AddUserBuffer(BufferBase* buffer);
    /// Takes an application buffer away from the camera; acquisition restarts without it. No
    /// image of it that the camera has not handed out yet reaches GetImage or the image callback
    /// afterwards: when the image-callback thread is delivering an image of the buffer, the revoke
    /// waits for the running call, as DisableImageCallback does, also when another revoke (or the
    /// callback itself) took the buffer out first; from inside the callback it does not wait. A
    /// restart that fails leaves acquisition stopped, as for SetImageBufferCount.
    /// Settings only.
    virtual CamBase& RevokeUserBuffer(BufferBase* buffer);
    /// Internal buffers to stream into (0 means 10); a running acquisition restarts with them.
    /// A count whose buffers do not fit into the machine's memory raises NoImageBufferException;
    /// the stream keeps its buffers then. When the restart fails (the consumer library refuses a
    /// step), the new count stays and nothing is raised, but acquisition stays stopped: IsStreaming
    /// gives false, a level-4 trace line tells why, and StartStreaming starts it again. The same
    /// holds for the restarts of SetUserBufferMode, AddUserBuffer, RevokeUserBuffer and of feature
    /// writes. Settings only.
    virtual CamBase& SetImageBufferCount(std::uint64_t count);
    /// The number of internal buffers, or in user buffer mode the number of user buffers added.
    virtual std::uint64_t GetImageBufferCount();
    /// How many filled buffers wait for GetImage or the image callback (0 and 1 mean 1: polling gets
    /// the newest image); older ones go back to the stream. Settings only.
    virtual CamBase& SetImageBufferCycleCount(std::uint64_t count);
    /// The image buffer cycle count.
    virtual std::uint64_t GetImageBufferCycleCount();
    /// Whether every feature write stops acquisition around itself (on by default); when off, only
    /// writes to features that are not writable during acquisition do. Settings only.
    virtual CamBase& SetSynchronFeatureMode(bool enable);
    /// The synchron feature mode.
    virtual bool GetSynchronFeatureMode();
    /// Whether integer and floating-point writes are first adjusted into the feature's range and
    /// increment (on by default). Settings only.
    virtual CamBase& SetAdjustFeatureValueMode(bool enable);
    /// The adjust feature value mode.
    virtual bool GetAdjustFeatureValueMode();
    /// The chunk names the camera offers ("ChunkSelector" entries). Each list handed out is whole,
    /// never changes and lives as long as this camera object. Raises as the availability check.
    virtual const ZylStringList& GetAvailableChunks();
    /// Enables one chunk (an empty name: every chunk) and switches chunk mode on. Raises as the
    /// availability check and the feature writes; FeatureAccessException "Camera does not support
    /// chunk mode" for a name on a camera without chunk mode.
    virtual CamBase& EnableChunk(const ZylString& name);
    /// Disables one chunk (an empty name: every chunk); chunk mode stays on while another chunk is
    /// enabled. Raises as the availability check and the feature writes.
    virtual CamBase& DisableChunk(const ZylString& name);
    /// The device event names the camera offers ("EventSelector" entries); same lifetime rules as
    /// GetAvailableChunks. Raises as the availability check.
    virtual const ZylStringList& GetAvailableEvents();
    /// The device events whose notification is on, read anew on each call; same lifetime rules as
    /// GetAvailableChunks. Raises as the availability check and the feature reads.
    virtual const ZylStringList& GetEnabledEvents();
    /// Switches the device event's notification on; its queue keeps at most queueSize events.
    /// Raises as the availability check and the feature writes.
    virtual CamBase& EnableEvent(const ZylString& name, std::uint32_t queueSize);
    /// Switches the device event's notification off; its queued events stay.
    /// Raises as the availability check and the feature writes.
    virtual CamBase& DisableEvent(const ZylString& name);
    /// The next device event of that name (any name when empty), waiting up to timeout ms; an empty
    /// event when none came. Settings only.
    virtual ZylEvent GetEvent(const ZylString& name, std::uint32_t timeout);
    /// Drops the queued events of that name (all names when empty). Settings only.
    virtual CamBase& ClearEvents(const ZylString& name);
    /// Delivers the device events of that name (all names when empty) to the callback on the event
    /// dispatch thread instead of queueing them. Keep the callback alive until it is disabled or
    /// replaced, or the last object of the camera is gone. Replacing another callback of that name,
    /// it waits for that one's running call as DisableEventCallback does. Settings only; once the
    /// process ends, NoAccessException (see Process exit).
    virtual CamBase& EnableEventCallback(const ZylEventCallback& callback, const ZylString& name);
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    CamBase& EnableEventCallback(const ZylEventCallback&& callback, const ZylString& name) = delete;
    /// Stops delivering the events of that name (every name's callback when empty) to its callback:
    /// once it returns, no call of it starts, also not for an event under way inside another
    /// callback, and outside the camera's event callbacks none is running. Settings only.
    virtual CamBase& DisableEventCallback(const ZylString& name);
    /// Whether the connected camera's device is present (false after it was removed, until it comes
    /// back and is re-initialised; false from the moment a call raised "Device is offline!" for the
    /// removal). Never raises.
    virtual bool IsOnline() const;
    /// How often the camera's device was removed while connected (every removal counts).
    /// Never raises.
    virtual std::uint64_t GetOfflineCount() const;
    /// The next plug-and-play event of this camera's device ("DeviceAdded", "DeviceRemoved",
    /// "DeviceInAccessible"), waiting up to timeout ms; an empty event when none came. Settings only.
    virtual ZylEvent GetPnPEvent(std::uint32_t timeout);
    /// Drops the queued plug-and-play events of this camera. Settings only.
    virtual CamBase& ClearPnPEvents();
    /// Delivers the plug-and-play events of the device that the camera is connected to (none while
    /// it is not; after a reconnect, those of the new device) to the callback on the event dispatch
    /// thread instead of queueing them. Keep the callback alive until it is disabled or replaced, or
    /// the last object of the camera is gone. Replacing another callback, it waits for that one's
    /// running call as DisablePnPEventCallback does. Settings only; once the process ends,
    /// NoAccessException (see Process exit).
    virtual CamBase& EnablePnPEventCallback(const ZylEventCallback& callback);
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    CamBase& EnablePnPEventCallback(const ZylEventCallback&& callback) = delete;
    /// Stops the plug-and-play callback: once it returns, no call of it starts, and outside the
    /// plug-and-play callbacks none is running. Settings only.
    virtual CamBase& DisablePnPEventCallback();
    /// The description of the connected camera, read from the device now (during a firmware update:
    /// as stored at connect); an empty one when not connected. Never raises.
    virtual CamInfo GetInfo() const;
    /// The camera's file access and firmware update, over this camera object.
    virtual CamUtils GetUtils() const;

    /// The library's version, "1.6.0". Needs no camera.
    static ZylString GetLibraryVersion();

protected:
    CamData* camData;

private:
    CamBase& SetFeatureAboveInt64(const ZylString& name, std::uint64_t value);
};

}  // namespace Vireon
