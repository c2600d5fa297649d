#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class StringData;

namespace Vireon {

/// Text value of the public interface: a byte string without encoding of its own. Copies are deep.
///
/// A plain value without locks: one string may be used by one thread at a time; separate strings
/// are independent. No operation raises.
class VIREON_API ZylString {
public:
    /// An empty text.
    ZylString();
    /// A copy of a NUL-terminated text; text must not be null.
    ZylString(const char* text);  // text must not be null
    /// A copy of the other string's text.
    ZylString(const ZylString& other);
    virtual ~ZylString();

    /// Replaces the text by a copy of the other's.
    const ZylString& operator=(const ZylString& other);
    /// Replaces the text by a copy of a NUL-terminated text (not null).
    const ZylString& operator=(const char* text);

    // Const members only: non-const twins would make C++20's reversed comparison candidates ambiguous.
    /// True when both texts have the same length and the same bytes (case-sensitive).
    bool operator==(const ZylString& other) const;
    /// True when the text equals the NUL-terminated text byte for byte.
    bool operator==(const char* text) const;
    /// The negation of operator==.
    bool operator!=(const ZylString& other) const;
    /// The negation of operator==.
    bool operator!=(const char* text) const;

    /// The NUL-terminated text; valid until the string is changed or destroyed.
    const char* c_str() const;
    /// Same as c_str().
    operator const char*() const;
    /// The number of bytes of the text.
    std::uint64_t length() const;

private:
    StringData* data;
};

/// A NUL-terminated text (not null) on the left compares as on the right: by its bytes, not by its
/// address (the conversion to const char* would otherwise let C++17 compare the pointers).
inline bool operator==(const char* text, const ZylString& string) { return string == text; }
/// The negation of operator==.
inline bool operator!=(const char* text, const ZylString& string) { return string != text; }

}  // namespace Vireon
