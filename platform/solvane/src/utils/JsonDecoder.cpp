#include <solvane/utils/json/Decoder.h>

// First cut: declarations only; the parser follows.
namespace solvane::utils::json::decoder {

struct Node {
    Kind kind = Kind::kNull;
    Location location;
};
struct Document::Storage {
    Node root;
};

std::string Location::toString() const { return source + ":" + std::to_string(line) + ":" + std::to_string(column); }
Exception::Exception(const std::string& message, Location location)
    : std::runtime_error(message), location_(std::move(location))
{
}
Exception::~Exception() = default;
std::string Exception::describe() const { return location_.toString() + ": " + what(); }

Kind Value::kind() const noexcept { return node_->kind; }
const Location& Value::location() const noexcept { return node_->location; }
std::string_view Value::asString() const { throw Exception("not implemented", location()); }
bool Value::asBoolean() const { throw Exception("not implemented", location()); }
double Value::asDouble() const { throw Exception("not implemented", location()); }
std::int64_t Value::asInteger() const { throw Exception("not implemented", location()); }
Object Value::asObject() const { throw Exception("not implemented", location()); }
Array Value::asArray() const { throw Exception("not implemented", location()); }
std::chrono::nanoseconds Value::asDuration(std::chrono::nanoseconds) const
{
    throw Exception("not implemented", location());
}
std::string Value::toText() const { return {}; }
const Location& Object::location() const noexcept { return node_->location; }
std::size_t Object::size() const noexcept { return 0; }
Member Object::member(std::size_t) const { throw Exception("not implemented", location()); }
const Location& Array::location() const noexcept { return node_->location; }
std::size_t Array::size() const noexcept { return 0; }
Value Array::at(std::size_t) const { throw Exception("not implemented", location()); }
Document Document::parse(std::string_view, std::string source)
{
    throw Exception("not implemented", Location{source, 1, 1, 0});
}
Document Document::parseFile(const std::string& path) { throw Exception("not implemented", Location{path, 1, 1, 0}); }
Document::Document(std::unique_ptr<Storage> storage) noexcept : storage_(std::move(storage)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;
Value Document::root() const noexcept { return Value(&storage_->root); }

} // namespace solvane::utils::json::decoder
