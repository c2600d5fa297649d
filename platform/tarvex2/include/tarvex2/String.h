/*
 * Wraps a std::string as the text type that crosses the library boundary. It converts implicitly
 * from C strings and std::string and back to const std::string&. Comparison and ordering are
 * byte-exact.
 */
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tarvex2/Export.h"

namespace TARVEX2 {

// Text passed to and from the consumer library. Equality is exact (same bytes).
class TARVEX2_API String {
public:
    String() = default;
    // A null pointer becomes empty text instead of being dereferenced.
    String(const char* text) : text_(text ? text : "") {}
    // Copies exactly length bytes, embedded zero bytes included, so ("a\0b", 3) gives size 3. A
    // null pointer ignores length and gives empty text.
    String(const char* text, std::size_t length) : text_(text ? std::string(text, length) : std::string()) {}
    // Takes the text by value and moves it in, so passing a temporary avoids a second copy.
    String(std::string text) : text_(std::move(text)) {}

    // Both accessors return the same pointer, which stays valid only until the text is changed or
    // destroyed.
    const char* get() const { return text_.c_str(); }
    const char* c_str() const { return text_.c_str(); }
    std::size_t size() const { return text_.size(); }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }

    String& operator+=(const String& other) { text_ += other.text_; return *this; }

    friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }
    friend bool operator!=(const String& a, const String& b) { return a.text_ != b.text_; }
    // A null right-hand pointer is compared as empty text, matching the null handling of the
    // constructors.
    friend bool operator==(const String& a, const char* b) { return a.text_ == (b ? b : ""); }
    friend bool operator!=(const String& a, const char* b) { return !(a == b); }
    friend bool operator==(const char* a, const String& b) { return b == a; }
    friend bool operator!=(const char* a, const String& b) { return !(b == a); }
    // Plain std::string ordering, which lets String serve as a key in ordered containers.
    friend bool operator<(const String& a, const String& b) { return a.text_ < b.text_; }
    friend String operator+(const String& a, const String& b) { return String(a.text_ + b.text_); }
    friend std::ostream& operator<<(std::ostream& out, const String& s) { return out << s.text_; }

private:
    std::string text_;
};

} // namespace TARVEX2
