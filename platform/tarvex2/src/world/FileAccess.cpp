// SFNC file access on the simulated camera.
#include "world/FileAccess.h"

#include <algorithm>
#include <cstring>

#include "nodes/NodeMapBuilder.h"
#include "world/World.h"

namespace TARVEX2::detail {

namespace {
// Caps the length of "FileAccessLength" and the size of the "FileAccessBuffer" register. A read or
// write asking for more than this fails outright and moves nothing.
constexpr uint64_t kAccessBufferBytes = kFileAccessBufferBytes;
// These values are the entry values of "FileOperationSelector", and the execute command switches
// on them.
enum Operation { kOpen = 0, kClose = 1, kRead = 2, kWrite = 3, kDelete = 4 };
// These values are stored as File::openMode once a file is open, where -1 stands for closed.
enum OpenMode { kModeRead = 0, kModeWrite = 1, kModeReadWrite = 2 };
} // namespace

// When a name appears twice, the first spec wins and the later one is skipped. order_ keeps the
// spec order, which later sets the entry values of the selector. maxSize is raised to the content
// length so a file always holds its content: maxSize 0 with 10 bytes of content gives maxSize 10.
FileStore::FileStore(const std::vector<Sim::DeviceSpec::File>& files)
{
    for (const auto& f : files) {
        if (files_.count(f.name))
            continue;
        order_.push_back(f.name);
        File file;
        file.content = f.content;
        file.maxSize = std::max<uint64_t>(f.maxSize, f.content.size());
        files_.emplace(f.name, std::move(file));
    }
}

// Returns null for an unknown name. The pointer refers into the map and is used by the node
// lambdas.
FileStore::File* FileStore::Find(const std::string& name)
{
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

void BuildFileAccessNodes(DeviceImpl& device)
{
    FileStore* store = device.files.get();
    const std::vector<std::string> names = store->Names();
    // A camera with no files gets no "FileAccessControl" category at all.
    if (names.empty())
        return;
    NodeMapBuilder b(device.remote);
    NodeImpl& root = b.Node("Root");
    NodeImpl& category = b.Category("FileAccessControl");
    root.children.Add(&category);
    EntryList entries;
    // Each entry's value is its index in Names(), so selector value i names the i-th file in spec
    // order.
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.emplace_back(names[i], static_cast<int64_t>(i));
    NodeImpl& selector = b.Enumeration("FileSelector", entries, names.front());
    NodeImpl& operation = b.Enumeration(
        "FileOperationSelector", {{"Open", kOpen}, {"Close", kClose}, {"Read", kRead}, {"Write", kWrite}, {"Delete", kDelete}},
        "Open");
    NodeImpl& openMode =
        b.Enumeration("FileOpenMode", {{"Read", kModeRead}, {"Write", kModeWrite}, {"ReadWrite", kModeReadWrite}}, "Read");
    NodeImpl& status = b.Enumeration("FileOperationStatus", {{"Success", 0}, {"Failure", 1}}, "Success");
    status.baseAccess = "RO";
    NodeImpl& result = b.Integer("FileOperationResult", 0, 0, INT64_MAX);
    result.baseAccess = "RO";
    NodeImpl& offset = b.Integer("FileAccessOffset", 0, 0, INT64_MAX);
    NodeImpl& length = b.Integer("FileAccessLength", 0, 0, static_cast<int64_t>(kAccessBufferBytes));
    NodeImpl& buffer = b.Register("FileAccessBuffer", 0, kAccessBufferBytes);
    buffer.privateBytes = true;
    // The range 0..0 given here is not what callers see, because computeInt and computeIntMax
    // below supply the value and the maximum.
    NodeImpl& size = b.Integer("FileSize", 0, 0, 0);
    size.baseAccess = "RO";
    NodeImpl *sel = &selector, *op = &operation, *mode = &openMode, *st = &status, *res = &result, *off = &offset,
             *len = &length, *buf = &buffer;
    // Resolves the selector's current value to its entry, then the entry's name to a file. The
    // result is null if either lookup fails.
    auto current = [store, sel]() -> FileStore::File* {
        NodeImpl* entry = sel->EntryByValue(sel->Current().i);
        return entry ? store->Find(entry->name) : nullptr;
    };
    size.computeInt = [current, store] {
        // A reportedSize of zero or more overrides the file's true length.
        if (store->behaviour.reportedSize >= 0)
            return store->behaviour.reportedSize;
        FileStore::File* f = current();
        return f ? static_cast<int64_t>(f->content.size()) : 0;
    };
    size.computeIntMax = [current] {
        FileStore::File* f = current();
        return f ? static_cast<int64_t>(f->maxSize) : 0;
    };
    b.Command("FileOperationExecute", [=] {
        FileStore::File* f = current();
        bool ok = f != nullptr;
        uint64_t transferred = 0;
        const auto at = static_cast<uint64_t>(off->Current().i);
        const auto asked = static_cast<uint64_t>(len->Current().i);
        const uint64_t limit = store->behaviour.transferLimit;
        // A transferLimit of 0 means no cap. Otherwise it shortens the move: asked 200 with a
        // limit of 64 gives a count of 64. The buffer and maxSize checks below still use the full
        // asked length.
        const uint64_t count = limit > 0 ? std::min(asked, limit) : asked;
        if (ok) {
            switch (op->Current().i) {
            case kOpen:
                // Opening an open file fails. Opening in write mode truncates the content.
                ok = f->openMode < 0;
                if (ok) {
                    f->openMode = static_cast<int>(mode->Current().i);
                    if (f->openMode == kModeWrite)
                        f->content.clear();
                }
                break;
            case kClose:
                // Closing a closed file reports failure, yet still leaves openMode at -1.
                ok = f->openMode >= 0;
                f->openMode = -1;
                break;
            case kRead: {
                ok = (f->openMode == kModeRead || f->openMode == kModeReadWrite) && asked <= kAccessBufferBytes;
                // A read starting at or past the end succeeds and moves 0 bytes. Otherwise it
                // moves min(count, size - at) bytes: a size of 100, at 90 and count 64 give 10.
                if (ok && at < f->content.size()) {
                    transferred = std::min<uint64_t>(count, f->content.size() - at);
                    // The resize keeps the memcpy inside the buffer. Any buffer bytes past the
                    // ones transferred keep their earlier values.
                    buf->ownBytes.resize(kAccessBufferBytes);
                    std::memcpy(buf->ownBytes.data(), f->content.data() + at, transferred);
                }
                break;
            }
            case kWrite:
                ok = (f->openMode == kModeWrite || f->openMode == kModeReadWrite) && asked <= kAccessBufferBytes &&
                     at + asked <= f->maxSize;
                if (ok) {
                    buf->ownBytes.resize(kAccessBufferBytes);
                    // The file grows to at + count bytes, and resize zero-fills any gap. With 10
                    // bytes, at 20 and count 5, the file becomes 25 bytes long and bytes 10..19
                    // are zero.
                    if (f->content.size() < at + count)
                        f->content.resize(at + count);
                    std::memcpy(f->content.data() + at, buf->ownBytes.data(), count);
                    transferred = count;
                }
                break;
            case kDelete:
                // Delete works only on a closed file. It empties the content, but the file stays
                // listed.
                ok = f->openMode < 0;
                if (ok)
                    f->content.clear();
                break;
            default:
                ok = false;
            }
        }
        NodeValue v;
        // Status is 0 (Success) or 1 (Failure). The result is 0 for open, close, delete and every
        // failure.
        v.i = ok ? 0 : 1;
        st->SetRaw(v);
        v.i = static_cast<int64_t>(transferred);
        res->SetRaw(v);
    });
    // The listed nodes are named as selected by "FileSelector"; the operation-dependent ones are
    // also selected by "FileOperationSelector".
    b.Select("FileSelector", {"FileOperationSelector", "FileOpenMode", "FileOperationExecute", "FileOperationStatus",
                              "FileOperationResult", "FileAccessOffset", "FileAccessLength", "FileAccessBuffer",
                              "FileSize"});
    b.Select("FileOperationSelector", {"FileOperationExecute", "FileOperationStatus", "FileOperationResult"});
    b.EndCategory();
}

} // namespace TARVEX2::detail
