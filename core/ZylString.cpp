/*
 * Implements ZylString as a handle to a privately allocated StringData that wraps a std::string.
 * Each constructor allocates its own record, and assignment copies text into the existing record.
 */
#include "vireon/ZylString.h"

#include <string>

// Private record of a ZylString.
class StringData {
public:
    explicit StringData(std::string text) : text(std::move(text)) {}
    virtual ~StringData() = default;

    std::string text;
};

namespace Vireon {

ZylString::ZylString() : data(new StringData(std::string())) {}

ZylString::ZylString(const char* text) : data(new StringData(text)) {}

ZylString::ZylString(const ZylString& other) : data(new StringData(other.data->text)) {}

ZylString::~ZylString() { delete data; }

const ZylString& ZylString::operator=(const ZylString& other) {
    data->text = other.data->text;
    return *this;
}

const ZylString& ZylString::operator=(const char* text) {
    data->text = text;
    return *this;
}

bool ZylString::operator==(const ZylString& other) const { return data->text == other.data->text; }
bool ZylString::operator==(const char* text) const { return data->text == text; }
bool ZylString::operator!=(const ZylString& other) const { return !(*this == other); }
bool ZylString::operator!=(const char* text) const { return !(*this == text); }

// The pointer belongs to the inner std::string and stays valid only until this string is next
// assigned or destroyed.
const char* ZylString::c_str() const { return data->text.c_str(); }

ZylString::operator const char*() const { return data->text.c_str(); }

// Counts the bytes of the inner std::string.
std::uint64_t ZylString::length() const { return data->text.size(); }

}  // namespace Vireon
