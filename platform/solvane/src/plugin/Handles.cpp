/*
 * A ReadHandle reads a memory block's latest record through an extract function, or serves fixed
 * text, and a WriteHandle passes a value of one variant alternative to a deliver function. An
 * error set at construction is returned by every later call instead of being thrown.
 */
#include <solvane/data/ReadHandle.h>
#include <solvane/data/WriteHandle.h>

#include <system_error>

namespace solvane::data {

ReadHandle::ReadHandle(std::error_code error) : error_(error) {}

ReadHandle::ReadHandle(memory::MemoryBlock::Reader reader, const std::type_info& recordType, Extract extract)
    : reader_(std::move(reader)), extract_(std::move(extract))
{
    const std::type_info& held = reader_.recordType();
    // An empty or mismatched reader turns the handle into an error handle, and reader and extract
    // are dropped so read() returns an empty Value; a handler that reports typeid(void) accepts
    // any requested type.
    if (reader_.empty() || (held != typeid(void) && held != recordType)) {
        error_ = std::make_error_code(std::errc::invalid_argument);
        reader_ = {};
        extract_ = nullptr;
    }
}

ReadHandle ReadHandle::text(std::shared_ptr<const std::string> text)
{
    ReadHandle handle{std::error_code()};
    if (!text) {
        handle.error_ = std::make_error_code(std::errc::invalid_argument);
    }
    handle.text_ = std::move(text);
    return handle;
}

Value ReadHandle::read() const
{
    if (error_) {
        return {};
    }
    if (text_) {
        return *text_;
    }
    const memory::MemoryBlock::Snapshot snapshot = reader_.read();
    if (!snapshot.record || !extract_) {
        return {};
    }
    return extract_(snapshot.record.get());
}

std::string ReadHandle::readText() const
{
    if (error_) {
        return "error: " + error_.message();
    }
    return toText(read());
}

// Returns 0 for text and error handles; otherwise it returns the snapshot's version, which each
// commit raises by one.
std::uint64_t ReadHandle::version() const { return reader_.empty() ? 0 : reader_.read().version; }

WriteHandle::WriteHandle(std::error_code error) : error_(error) {}

WriteHandle::WriteHandle(DataType dataType, std::size_t valueIndex, Deliver deliver)
    : dataType_(dataType), valueIndex_(valueIndex), deliver_(std::move(deliver))
{
}

std::error_code WriteHandle::write(const Value& value) const noexcept
{
    if (error_) {
        return error_;
    }
    // The alternative index must match exactly, and dataType_ is not consulted here; a deliver
    // that throws is reported as io_error, so write stays noexcept.
    if (!deliver_ || value.index() != valueIndex_) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    try {
        deliver_(value);
    } catch (...) {
        return std::make_error_code(std::errc::io_error);
    }
    return {};
}

} // namespace solvane::data
