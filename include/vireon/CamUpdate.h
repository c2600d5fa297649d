#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class CamData;
class CamUpdateData;

namespace Vireon {

class CamUpdateCallback;

/// Firmware update of a connected camera. Get one from CamBase::GetUtils().
///
///     try {
///         update.EnableUpdateMode(false);      // camera leaves streaming, stays open
///         update.SetUpdateFile("firmware.container");
///         for (uint32_t i = 0; i < update.GetUpdateCount(); ++i) { ... GetUpdateDescription(i) ... }
///         update.EnableUpdateCallback(progress);
///         update.StartUpdate(0);
///     } catch (const ZylException&) { ... }
///     update.DisableUpdateMode();              // always: camera streams again, or raises
///
/// Everything except EnableUpdateMode, DisableUpdateMode, EnableUpdateCallback and
/// IsLegacyUpdateDevice needs update mode; the camera's feature, image and streaming
/// operations are refused while it is on. Operations raise NotConnectedException or
/// NoAccessException when the camera is not available ("Device is not in update mode!" for those
/// that need it), and InvalidArgumentException when the consumer library refuses the step.
/// Call from the application's threads; register the callback before StartUpdate.
class VIREON_API CamUpdate {
public:
    /// Firmware update over a camera's data.
    explicit CamUpdate(CamData* data);
    CamUpdate(const CamUpdate& other);
    CamUpdate& operator=(const CamUpdate& other);

    virtual ~CamUpdate();
    /// The callback stays registered with the camera until another one is registered, also across
    /// DisableUpdateMode, Disconnect and Connect, and every later StartUpdate calls it: keep it alive
    /// as long as the camera connection (every copy of the camera object) lives.
    virtual CamUpdate& EnableUpdateCallback(const CamUpdateCallback& callback);
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    CamUpdate& EnableUpdateCallback(const CamUpdateCallback&& callback) = delete;

    /// Stops streaming and puts the camera into update mode, then switches on the consumer library's
    /// update mode with flag, passed on unchanged: its meaning is that library's (the simulated one
    /// ignores it). Raises NotConnectedException;
    /// NoAccessException "Device is offline!" when the device is away, or with the consumer
    /// library's text when it refuses: the camera then stays out of update mode and streams as
    /// before (a device that went away just now comes back at the replug).
    CamUpdate& EnableUpdateMode(bool flag);
    /// Leaves update mode and opens the device again; the camera streams again. It leaves update
    /// mode whatever fails. A camera whose device is away stays offline, raises nothing and comes
    /// back when the device does. When the plugged device does not open, it raises
    /// NoAccessException "Device could not be opened again!" and the camera is offline (IsOnline
    /// false) until a further DisableUpdateMode opens the device, which on a connected, offline
    /// camera it tries (raising the same, or "Device is offline!" when the device is away, if that
    /// fails). Raises NotConnectedException, and NoAccessException with the consumer library's
    /// text when it refuses to leave its update mode (the camera then stays in update mode).
    CamUpdate& DisableUpdateMode();
    /// Names the update container file. Raises InvalidArgumentException when it cannot be read or
    /// the consumer library refuses its content (such as an update without a version), with the
    /// consumer library's text.
    CamUpdate& SetUpdateFile(ZylString file);
    /// Updates in the container; 0 when there is none or the container cannot be read.
    std::uint32_t GetUpdateCount();
    /// The description of an update in the container. Raises InvalidArgumentException.
    ZylString GetUpdateDescription(std::uint32_t index);
    /// The firmware version an update installs. Raises InvalidArgumentException.
    ZylString GetUpdateFirmwareVersion(std::uint32_t index);
    /// The camera's current firmware version. Raises InvalidArgumentException.
    ZylString GetDeviceFirmwareVersion(std::uint32_t index);
    /// Whether the camera needs the legacy update procedure. Raises NoAccessException.
    bool IsLegacyUpdateDevice();
    /// Installs the update at the index, reporting progress to the callback; returns when done.
    /// Raises InvalidArgumentException when the update fails or does not fit the camera.
    CamUpdate& StartUpdate(std::uint32_t index);

private:
    CamUpdateData* data;
};

}  // namespace Vireon
