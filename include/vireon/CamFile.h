#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class CamData;
class CamFileData;

namespace Vireon {

class ZylString;

/// Files stored on a camera, read and written through the camera's file access features.
/// Get one from CamBase::GetUtils(). Works while the camera is connected and online, also in
/// firmware update mode. Each call holds the camera's state for the whole transfer, so calls
/// on several CamFile objects over one camera run one after another (from any threads).
///
/// Every operation raises NotConnectedException "No device connected!" or NoAccessException
/// "Device is offline!" when the camera is not available. An operation on a file raises
/// FeatureAccessException "Could not get feature access. ..." when the file cannot be selected (a
/// name that the camera does not list, or the device lost meanwhile), and FileAccessException when
/// the camera refuses or fails the file operation (the message says which step).
///
/// Argument order: Read takes the camera file first, Write takes the source first and the
/// camera file last.
class VIREON_API CamFile {
public:
    /// File access over a camera's data; a null pointer raises InvalidArgumentException.
    explicit CamFile(CamData* data);
    CamFile(const CamFile& other);
    CamFile& operator=(const CamFile& other);

    virtual ~CamFile();
    /// Number of files the camera offers (asks the camera every time).
    virtual std::uint64_t GetFileCount();
    /// Name of a file, or "" for an index past the end.
    virtual ZylString GetFileName(std::uint64_t index);

    /// The current size of the camera file in bytes.
    std::uint64_t GetFileSize(const ZylString& file) const;
    /// The largest size the camera file may have.
    std::uint64_t GetMaxFileSize(const ZylString& file) const;
    /// Reads the first `length` bytes of the camera file into `buffer`; FileAccessException when the
    /// file is shorter.
    CamFile& Read(const ZylString& file, void* buffer, std::uint64_t length);
    /// Copies the whole camera file into a local file (created or truncated); FileAccessException
    /// when the local file cannot be written.
    CamFile& Read(const ZylString& file, const ZylString& localFile);
    /// Replaces the camera file's content with `length` bytes of `buffer`; FileAccessException when
    /// that exceeds the file's maximum size.
    CamFile& Write(const void* buffer, std::uint64_t length, const ZylString& file);
    /// Replaces the camera file's content with the whole local file; FileAccessException when it
    /// cannot be read or exceeds the maximum size.
    CamFile& Write(const ZylString& localFile, const ZylString& file);
    /// Empties the camera file.
    CamFile& DeleteContent(const ZylString& file);

private:
    CamFileData* data;
};

}  // namespace Vireon
