#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class StringData;

namespace Vireon {

// Text value of the public interface: a byte string without encoding of its own. Copies are deep.
class VIREON_API ZylString {
public:
    ZylString();
    ZylString(const char* text);  // text must not be null
    ZylString(const ZylString& other);
    virtual ~ZylString();

    const ZylString& operator=(const ZylString& other);
    const ZylString& operator=(const char* text);

    // Const members only: non-const twins would make C++20's reversed comparison candidates ambiguous.
    bool operator==(const ZylString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const ZylString& other) const;
    bool operator!=(const char* text) const;

    // Valid until the string is changed or destroyed.
    const char* c_str() const;
    operator const char*() const;
    std::uint64_t length() const;

private:
    StringData* data;
};

}  // namespace Vireon
