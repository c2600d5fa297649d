/*
 * Implements the public camera-file calls. Each call runs its work through
 * CamFileData::WithDevice, which checks that the camera is available and holds the camera's state
 * lock for the whole call. Inside that work a CamFileOperation is built on the device to size,
 * read, write or empty one camera file, or the file-name list is refreshed. The helpers below move
 * content between camera files and local files: a camera file is read into zero-filled memory
 * sized by its reported size and then written to disk, and a local file is read fully into memory
 * before the camera file is opened. CamFile owns a heap CamFileData; each copy gets its own record
 * sharing the same connector.
 */
#include "vireon/CamFile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "camera/CamData.h"
#include "camera/CamFileData.h"
#include "camera/CamFileOperation.h"
#include "camera/TraceLine.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace {

// Memory comes from calloc, so the block must be returned with free rather than delete.
struct FreeBlock {
    void operator()(unsigned char* block) const { std::free(block); }
};
using ZeroedBlock = std::unique_ptr<unsigned char, FreeBlock>;

// Zero-filled memory for a size the camera reports; null when it cannot be had. A size
// beyond the machine's memory is refused before asking the allocator.
ZeroedBlock AllocateZeroed(std::uint64_t size) {
    // The limit is the machine's physical memory, pages times page size. A sysconf failure gives
    // -1, which the check below treats as a refusal. Example: 1,048,576 pages of 4096 bytes give 4
    // GiB, so a reported size of 5 GiB returns null without calling calloc.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (size == 0 || pages <= 0 || pageSize <= 0 ||
        size > static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)) {
        return ZeroedBlock(nullptr);
    }
    // calloc can still return null. Callers treat a null block with a nonzero size as out of
    // memory; a size of 0 also yields null here.
    return ZeroedBlock(static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(size), 1)));
}

// Every local-file failure in this file ends here, as a FileAccessException with a trace line
// naming the path.
[[noreturn]] void RaiseLocalFileFailure(const std::string& what, const std::string& path,
                                        const CamFileData& data, const char* method, const void* object) {
    RaiseTraced<Vireon::FileAccessException>("Could not " + what + " local file '" + path + "'.",
                                             data.Label(), method, object);
}

std::vector<unsigned char> ReadLocalFile(const std::string& path, const CamFileData& data, const char* method,
                                         const void* object) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        RaiseLocalFileFailure("read", path, data, method, object);
    }
    std::vector<unsigned char> content;
    try {
        // The loop reads in 64 KiB pieces. The condition also takes the final short piece, where
        // read fails but gcount still counts the bytes it got. Example: a 100,000-byte file gives
        // 65,536 bytes, then 34,464 bytes, and the loop stops when gcount is 0.
        char piece[65536];
        while (in.read(piece, sizeof piece) || in.gcount() > 0) {
            content.insert(content.end(), piece, piece + in.gcount());
        }
    } catch (const std::bad_alloc&) {
        RaiseLocalFileFailure("read", path, data, method, object);
    } catch (const std::length_error&) {
        RaiseLocalFileFailure("read", path, data, method, object);
    }
    // The loop must stop at end of file. A stream that went bad or stopped anywhere else means the
    // read failed.
    if (in.bad() || !in.eof()) {
        RaiseLocalFileFailure("read", path, data, method, object);
    }
    return content;
}

void WriteLocalFile(const std::string& path, const unsigned char* content, std::uint64_t size,
                    const CamFileData& data, const char* method, const void* object) {
    // trunc empties an existing file, so a shorter camera file leaves no old bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        RaiseLocalFileFailure("write", path, data, method, object);
    }
    // With a size of 0 the content pointer is null and is never passed on, yet an empty local file
    // is still created.
    if (size != 0) {
        out.write(reinterpret_cast<const char*>(content), static_cast<std::streamsize>(size));
    }
    if (!out) {
        RaiseLocalFileFailure("write", path, data, method, object);
    }
    // Closing flushes: a full disk may only show here.
    out.close();
    if (!out) {
        RaiseLocalFileFailure("write", path, data, method, object);
    }
}

// Only a null buffer with a nonzero length is refused. A null buffer with length 0 passes, and the
// transfer then moves no bytes.
void CheckBuffer(const void* buffer, std::uint64_t length, const CamFileData& data, const char* method,
                 const void* object) {
    if (buffer == nullptr && length > 0) {
        RaiseTraced<Vireon::InvalidArgumentException>("nullptr as buffer with a length above 0 is prohibited",
                                                      data.Label(), method, object);
    }
}

}  // namespace

namespace Vireon {

namespace {

// The new record shares the camera's connector. Connector() itself raises in a child of fork. A
// null camera has no label, so the trace line uses "nullptr".
CamFileData* MakeCamFileData(CamData* camera, const void* object) {
    if (camera == nullptr) {
        RaiseTraced<InvalidArgumentException>("CamFile constructor: cam_data is not a CamData object!",
                                              "nullptr", "Vireon::CamFile::CamFile", object);
    }
    return new CamFileData(camera->Connector());
}

}  // namespace

CamFile::CamFile(CamData* camera) : data(MakeCamFileData(camera, this)) {
    VIREON_TRACE(0, data->Label(), "Vireon::CamFile::CamFile", this, "Called.");
}

// The copy shares the connector and checker and takes the file names under the camera's state
// lock.
CamFile::CamFile(const CamFile& other) : data(new CamFileData(*other.data)) {
    VIREON_TRACE(0, data->Label(), "Vireon::CamFile::CamFile", this, "Called.");
}

// The new record is built before the old one is freed. If copying throws, `data` stays untouched.
// `previous` deletes the old record on return.
CamFile& CamFile::operator=(const CamFile& other) {
    // Copy first: assigning an object to itself must not free what it copies from.
    std::unique_ptr<CamFileData> copy(new CamFileData(*other.data));
    std::unique_ptr<CamFileData> previous(data);
    data = copy.release();
    return *this;
}

CamFile::~CamFile() { delete data; }

// Re-reads the name list from the camera on every call, under the state lock that WithDevice
// holds.
std::uint64_t CamFile::GetFileCount() {
    return data->WithDevice("Vireon::CamFile::GetFileCount", this,
                            [&](TARVEX2::Device* device) VIREON_REQUIRES(data->connector->stateMutex) {
                                data->UpdateFileList(device);
                                return static_cast<std::uint64_t>(data->fileNames.size());
                            });
}

// The list is read only when it is empty, so a camera without names re-reads it on each call. An
// index past the end returns an empty string instead of raising.
ZylString CamFile::GetFileName(std::uint64_t index) {
    return data->WithDevice("Vireon::CamFile::GetFileName", this,
                            [&](TARVEX2::Device* device) VIREON_REQUIRES(data->connector->stateMutex) {
                                if (data->fileNames.empty()) {
                                    data->UpdateFileList(device);
                                }
                                return index < data->fileNames.size()
                                           ? data->fileNames[static_cast<std::size_t>(index)]
                                           : ZylString("");
                            });
}

// Building the operation selects the file on the camera; its FileSize is read only after that.
std::uint64_t CamFile::GetFileSize(const ZylString& file) const {
    return data->WithDevice("Vireon::CamFile::GetFileSize", this, [&](TARVEX2::Device* device) {
        return CamFileOperation(file.c_str(), device, *data).GetSize();
    });
}

std::uint64_t CamFile::GetMaxFileSize(const ZylString& file) const {
    return data->WithDevice("Vireon::CamFile::GetMaxFileSize", this, [&](TARVEX2::Device* device) {
        return CamFileOperation(file.c_str(), device, *data).GetMaxSize();
    });
}

// The buffer is checked before taking the lock. A length above the file's current size raises
// inside the operation.
CamFile& CamFile::Read(const ZylString& file, void* buffer, std::uint64_t length) {
    constexpr const char* method = "Vireon::CamFile::Read";
    CheckBuffer(buffer, length, *data, method, this);
    data->WithDevice(method, this, [&](TARVEX2::Device* device) {
        CamFileOperation(file.c_str(), device, *data).Read(buffer, length);
    });
    return *this;
}

// The whole camera file is held in memory at once, sized by GetSize. For a size of 0 the block
// stays null, Read moves nothing, and an empty local file is written.
CamFile& CamFile::Read(const ZylString& file, const ZylString& localFile) {
    constexpr const char* method = "Vireon::CamFile::Read";
    data->WithDevice(method, this, [&](TARVEX2::Device* device) {
        CamFileOperation operation(file.c_str(), device, *data);
        const std::uint64_t size = operation.GetSize();
        ZeroedBlock block = AllocateZeroed(size);
        if (size != 0 && !block) {
            RaiseTraced<FileAccessException>(
                "Could not read file. No memory for " + std::to_string(size) + " bytes.", data->Label(),
                method, this);
        }
        operation.Read(block.get(), size);
        WriteLocalFile(localFile.c_str(), block.get(), size, *data, method, this);
    });
    return *this;
}

CamFile& CamFile::Write(const void* buffer, std::uint64_t length, const ZylString& file) {
    constexpr const char* method = "Vireon::CamFile::Write";
    CheckBuffer(buffer, length, *data, method, this);
    data->WithDevice(method, this, [&](TARVEX2::Device* device) {
        CamFileOperation(file.c_str(), device, *data).Write(buffer, length);
    });
    return *this;
}

CamFile& CamFile::Write(const ZylString& localFile, const ZylString& file) {
    constexpr const char* method = "Vireon::CamFile::Write";
    data->WithDevice(method, this, [&](TARVEX2::Device* device) {
        // Opening the camera file for writing empties it: the local file is read first.
        const std::vector<unsigned char> content = ReadLocalFile(localFile.c_str(), *data, method, this);
        // An empty local file still opens and closes the camera file with no chunk written, which
        // leaves the camera file empty.
        CamFileOperation(file.c_str(), device, *data).Write(content.data(), content.size());
    });
    return *this;
}

// No Open or Close runs here; the operation executes "Delete" on the selected file.
CamFile& CamFile::DeleteContent(const ZylString& file) {
    data->WithDevice("Vireon::CamFile::DeleteContent", this, [&](TARVEX2::Device* device) {
        CamFileOperation(file.c_str(), device, *data).DeleteContent();
    });
    return *this;
}

}  // namespace Vireon
