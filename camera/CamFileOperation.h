#pragma once

// One open, read, write, close or delete sequence on one camera file, through the SFNC file
// access features. Lives on the stack of one CamFile call, which holds the camera's state
// lock; closes the file again when a transfer fails after opening it, and closes a file that
// an earlier transfer left open before opening or deleting it.

#include <cstdint>
#include <string>

namespace TARVEX2 {
class Device;
class NodeMap;
}  // namespace TARVEX2

class CamFileData;

class CamFileOperation {
public:
    // Selects the file; a consumer-library failure is FeatureAccessException.
    CamFileOperation(const std::string& file, TARVEX2::Device* device, const CamFileData& data);
    CamFileOperation(const CamFileOperation&) = delete;
    CamFileOperation& operator=(const CamFileOperation&) = delete;

    virtual ~CamFileOperation();
    // The first `length` bytes of the file; never more than the file holds.
    virtual void Read(void* buffer, std::uint64_t length);
    // Replaces the file's content; never more than its maximum size.
    virtual void Write(const void* buffer, std::uint64_t length);
    virtual void DeleteContent();
    virtual std::uint64_t GetSize();
    virtual std::uint64_t GetMaxSize();
    virtual void Open(const char* mode);
    virtual void ReadChunk(void* buffer, std::uint64_t length, std::uint64_t offset);
    virtual void WriteChunk(const void* buffer, std::uint64_t length, std::uint64_t offset);
    virtual void Close();
    virtual void CheckAccessLength(std::uint64_t available, std::uint64_t requested);
    virtual void ExecuteOperation();

private:
    // Length of "FileAccessBuffer": the size of every piece but the last. A length of 0
    // could never move a byte; it fails with `failure` before the file is opened.
    std::uint64_t PieceLength(const std::string& failure, const char* method);
    // A device that moved fewer bytes than asked ("FileOperationResult") failed the piece.
    void CheckMoved(std::uint64_t expected, const char* failure, const char* method);
    void SelectOperation(const char* operation);
    // Selects and executes "Close" without looking at its status.
    void CloseUnchecked();
    // Executes the selected operation; true when the camera reports success.
    bool Succeeds();
    // Executes the selected `operation`. A transfer that lost its device before it could close
    // the file leaves it open on the camera, which then refuses to open or delete it: when the
    // operation fails, the file is closed and the operation executed once more.
    void ExecuteClosingLeftOpen(const char* operation);

    std::string file;
    TARVEX2::NodeMap* nodeMap = nullptr;
    const CamFileData* data;
    bool open = false;
};
