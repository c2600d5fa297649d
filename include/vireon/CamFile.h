#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class CamData;
class CamFileData;

namespace Vireon {

class ZylString;

// Files stored on a camera, read and written through the camera's file access features.
// Get one from CamBase::GetUtils(). Works while the camera is connected and online, also in
// firmware update mode. Each call holds the camera's state for the whole transfer, so calls
// on several CamFile objects over one camera run one after another.
//
// Argument order: Read takes the camera file first, Write takes the source first and the
// camera file last.
class VIREON_API CamFile {
public:
    explicit CamFile(CamData* data);
    CamFile(const CamFile& other);
    CamFile& operator=(const CamFile& other);

    virtual ~CamFile();
    // Number of files the camera offers (asks the camera every time).
    virtual std::uint64_t GetFileCount();
    // Name of a file, or "" for an index past the end.
    virtual ZylString GetFileName(std::uint64_t index);

    std::uint64_t GetFileSize(const ZylString& file) const;
    std::uint64_t GetMaxFileSize(const ZylString& file) const;
    // Reads the first `length` bytes of the camera file into `buffer`.
    CamFile& Read(const ZylString& file, void* buffer, std::uint64_t length);
    // Copies the whole camera file into a local file (created or truncated).
    CamFile& Read(const ZylString& file, const ZylString& localFile);
    // Replaces the camera file's content with `length` bytes of `buffer`.
    CamFile& Write(const void* buffer, std::uint64_t length, const ZylString& file);
    // Replaces the camera file's content with the whole local file.
    CamFile& Write(const ZylString& localFile, const ZylString& file);
    CamFile& DeleteContent(const ZylString& file);

private:
    CamFileData* data;
};

}  // namespace Vireon
