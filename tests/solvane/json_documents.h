#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// Documents that cost a reader the most per byte: many small values, many keys, many lines.
namespace json_documents {

// Repeats the piece, separated by commas, inside the brackets until the text is about `size`
// bytes long.
inline std::string repeated(std::size_t size, const std::string& open,
                            const std::function<std::string(std::size_t)>& piece, const std::string& close)
{
    std::string text = open;
    for (std::size_t i = 0; text.size() < size; ++i) {
        if (i != 0) {
            text += ',';
        }
        text += piece(i);
    }
    return text + close;
}

struct Kind {
    const char* name;
    std::string (*make)(std::size_t size);
};

inline void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

inline const Kind kKinds[] = {
    {"zeros", [](std::size_t size) { return repeated(size, "[", [](std::size_t) { return "0"; }, "]"); }},
    {"emptyArrays", [](std::size_t size) { return repeated(size, "[", [](std::size_t) { return "[]"; }, "]"); }},
    {"smallObjects",
     [](std::size_t size) { return repeated(size, "[", [](std::size_t) { return "{\"a\":0}"; }, "]"); }},
    {"manyKeys",
     [](std::size_t size) {
         return repeated(size, "{", [](std::size_t i) { return "\"" + std::to_string(i) + "\":0"; }, "}");
     }},
    {"linePerValue", [](std::size_t size) { return repeated(size, "[", [](std::size_t) { return "\n1"; }, "\n]"); }},
    {"escapedStrings",
     [](std::size_t size) { return repeated(size, "[", [](std::size_t) { return "\"\\n\\u00e9\""; }, "]"); }},
    {"nested",
     [](std::size_t size) { return repeated(size, "[", [](std::size_t) { return "[[[[[[[[0]]]]]]]]"; }, "]"); }},
};

} // namespace json_documents
