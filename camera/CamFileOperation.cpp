/*
 * Drives the camera's file-access features for one file. The constructor selects the file through
 * "FileSelector". Open sets the mode, executes "Open", and leaves the operation selector on the
 * mode, so each chunk execution reads or writes. Read and Write split the transfer into pieces of
 * the FileAccessBuffer length; each piece sets offset and length and checks FileOperationResult.
 * Close executes "Close", and the destructor closes a file that a failure left open.
 * Consumer-library exceptions become FileAccessException or FeatureAccessException after a trace
 * line.
 */
#include "camera/CamFileOperation.h"

#include <algorithm>

#include "camera/CamFileData.h"
#include "camera/TraceLine.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"

namespace {

std::string Description(const TARVEX2::Exceptions::IException& e) { return e.GetDescription().str(); }

}  // namespace

// The CamFileData is kept by pointer for its label, so it must outlive the operation. A failed
// file selection raises FeatureAccessException.
CamFileOperation::CamFileOperation(const std::string& file, TARVEX2::Device* device, const CamFileData& data)
    : file(file), data(&data) {
    try {
        nodeMap = device->GetRemoteNodeList();
        nodeMap->GetNode("FileSelector")->SetValue(file.c_str());
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::FeatureAccessException>("Could not get feature access. " + Description(e), data.Label(),
                                                    "CamFileOperation::CamFileOperation", this);
    }
}

// `open` is set only between Open's execution and a completed Close. Any other path out of Read or
// Write lands here with the file still held.
CamFileOperation::~CamFileOperation() {
    if (!open) {
        return;
    }
    try {
        CloseUnchecked();
    } catch (...) {
        // The transfer's own failure is what the caller hears about.
    }
}

void CamFileOperation::SelectOperation(const char* operation) {
    nodeMap->GetNode("FileOperationSelector")->SetValue(operation);
}

void CamFileOperation::CloseUnchecked() {
    SelectOperation("Close");
    nodeMap->GetNode("FileOperationExecute")->Execute();
}

// Executes whatever operation is currently selected. Only a status string of exactly "Success"
// counts.
bool CamFileOperation::Succeeds() {
    nodeMap->GetNode("FileOperationExecute")->Execute();
    return nodeMap->GetNode("FileOperationStatus")->GetValue().str() == "Success";
}

void CamFileOperation::ExecuteOperation() {
    if (!Succeeds()) {
        RaiseTraced<Vireon::FileAccessException>("Could not execute file operation.", data->Label(),
                                                 "CamFileOperation::ExecuteOperation", this);
    }
}

// A refusal may come from the file still being open from an earlier use. Close changes the
// selector, so the operation is selected again, and the second attempt raises if it also fails.
void CamFileOperation::ExecuteClosingLeftOpen(const char* operation) {
    if (Succeeds()) {
        return;
    }
    VIREON_TRACE(3, data->Label(), "CamFileOperation::ExecuteOperation", this,
                 "File '" + file + "' refused \"" + operation + "\"; closing it and trying once more.");
    CloseUnchecked();
    SelectOperation(operation);
    ExecuteOperation();
}

void CamFileOperation::Open(const char* mode) {
    nodeMap->GetNode("FileOpenMode")->SetValue(mode);
    SelectOperation("Open");
    // From the execution on the camera may hold the file, also when its status cannot be
    // read: the destructor closes it then.
    open = true;
    ExecuteClosingLeftOpen("Open");
    // Every later execution reads or writes.
    SelectOperation(mode);
}

void CamFileOperation::Close() {
    SelectOperation("Close");
    ExecuteOperation();
    open = false;
}

// FileOperationResult is optional; without it no count is checked. Example: expecting 512 bytes, a
// result of 300 or -1 raises.
void CamFileOperation::CheckMoved(std::uint64_t expected, const char* failure, const char* method) {
    if (!nodeMap->GetNodePresent("FileOperationResult")) {
        return;
    }
    const std::int64_t moved = nodeMap->GetNode("FileOperationResult")->GetInt();
    if (moved < 0 || static_cast<std::uint64_t>(moved) < expected) {
        RaiseTraced<Vireon::FileAccessException>(failure, data->Label(), method, this);
    }
}

// The bytes are fetched from FileAccessBuffer only after the execution and the moved count have
// been checked.
void CamFileOperation::ReadChunk(void* buffer, std::uint64_t length, std::uint64_t offset) {
    nodeMap->GetNode("FileAccessOffset")->SetInt(static_cast<std::int64_t>(offset));
    nodeMap->GetNode("FileAccessLength")->SetInt(static_cast<std::int64_t>(length));
    ExecuteOperation();
    CheckMoved(length, "Could not read file.", "CamFileOperation::ReadChunk");
    nodeMap->GetNode("FileAccessBuffer")->get(buffer, length);
}

// Unlike a read, the buffer is filled before the execution that writes it.
void CamFileOperation::WriteChunk(const void* buffer, std::uint64_t length, std::uint64_t offset) {
    nodeMap->GetNode("FileAccessOffset")->SetInt(static_cast<std::int64_t>(offset));
    nodeMap->GetNode("FileAccessLength")->SetInt(static_cast<std::int64_t>(length));
    nodeMap->GetNode("FileAccessBuffer")->set(buffer, length);
    ExecuteOperation();
    CheckMoved(length, "Could not write file.", "CamFileOperation::WriteChunk");
}

void CamFileOperation::CheckAccessLength(std::uint64_t available, std::uint64_t requested) {
    if (requested > available) {
        RaiseTraced<Vireon::FileAccessException>("Requested size " + std::to_string(requested) +
                                                     " is larger than available space on camera " +
                                                     std::to_string(available) + ".",
                                                 data->Label(), "CamFileOperation::CheckAccessLength", this);
    }
}

// A length of 0 would keep the chunk loops from ever advancing, so it is refused.
std::uint64_t CamFileOperation::PieceLength(const std::string& failure, const char* method) {
    const std::uint64_t piece = nodeMap->GetNode("FileAccessBuffer")->getLength();
    if (piece == 0) {
        RaiseTraced<Vireon::FileAccessException>(failure + " FileAccessBuffer has a length of 0.", data->Label(),
                                                 method, this);
    }
    return piece;
}

std::uint64_t CamFileOperation::GetSize() {
    try {
        return static_cast<std::uint64_t>(nodeMap->GetNode("FileSize")->GetInt());
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::FileAccessException>("Could not get FileSize. " + Description(e), data->Label(),
                                                 "CamFileOperation::GetSize", this);
    }
}

std::uint64_t CamFileOperation::GetMaxSize() {
    try {
        return static_cast<std::uint64_t>(nodeMap->GetNode("FileSize")->GetIntMax());
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::FileAccessException>("Could not get FileSize.Max. " + Description(e), data->Label(),
                                                 "CamFileOperation::GetMaxSize", this);
    }
}

// Example: length 10,000 with a 4096-byte piece reads 4096 at offset 0, 4096 at offset 4096, then
// 1808 at offset 8192. A length of 0 opens and closes the file with no chunk read.
void CamFileOperation::Read(void* buffer, std::uint64_t length) {
    CheckAccessLength(GetSize(), length);
    try {
        const std::uint64_t piece = PieceLength("Could not read file.", "CamFileOperation::Read");
        Open("Read");
        auto* target = static_cast<unsigned char*>(buffer);
        for (std::uint64_t offset = 0; offset < length;) {
            const std::uint64_t count = std::min(length - offset, piece);
            ReadChunk(target + offset, count, offset);
            offset += count;
        }
        Close();
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::FileAccessException>("Could not read file. " + Description(e), data->Label(),
                                                 "CamFileOperation::Read", this);
    }
}

void CamFileOperation::Write(const void* buffer, std::uint64_t length) {
    // Checked against the largest FileSize the camera allows rather than the current size, since a
    // write replaces the content.
    CheckAccessLength(GetMaxSize(), length);
    try {
        const std::uint64_t piece = PieceLength("Could not write file.", "CamFileOperation::Write");
        Open("Write");
        const auto* source = static_cast<const unsigned char*>(buffer);
        for (std::uint64_t offset = 0; offset < length;) {
            const std::uint64_t count = std::min(length - offset, piece);
            WriteChunk(source + offset, count, offset);
            offset += count;
        }
        Close();
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::FileAccessException>("Could not write file. " + Description(e), data->Label(),
                                                 "CamFileOperation::Write", this);
    }
}

// No Open precedes this. "Delete" runs on the selected file and is retried once after a close if
// it is refused.
void CamFileOperation::DeleteContent() {
    try {
        SelectOperation("Delete");
        ExecuteClosingLeftOpen("Delete");
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::FileAccessException>("Could not delete file content. " + Description(e),
                                                 data->Label(), "CamFileOperation::DeleteContent", this);
    }
}
