#include "discovery/AddressText.h"

#include <boost/regex.hpp>

#include <cerrno>
#include <cstdlib>

namespace {

struct AddressPattern {
    AddressForm form;
    boost::regex expression;
};

// Checked in this order; the first pattern that covers the whole identifier decides. Never freed,
// as all state that library calls reach: a connect may still run while statics are destroyed.
const AddressPattern* Patterns() {
    static const AddressPattern* const patterns = new AddressPattern[5]{
        {AddressForm::IPv4, boost::regex(R"([0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3})")},
        {AddressForm::MacColon,
         boost::regex(R"([0-9a-fA-F]{2}\:[0-9a-fA-F]{2}\:[0-9a-fA-F]{2}\:[0-9a-fA-F]{2}\:[0-9a-fA-F]{2}\:[0-9a-fA-F]{2})")},
        {AddressForm::MacHyphen,
         boost::regex(R"([0-9a-fA-F]{2}\-[0-9a-fA-F]{2}\-[0-9a-fA-F]{2}\-[0-9a-fA-F]{2}\-[0-9a-fA-F]{2}\-[0-9a-fA-F]{2})")},
        {AddressForm::MacUnderscore,
         boost::regex(R"([0-9a-fA-F]{2}\_[0-9a-fA-F]{2}\_[0-9a-fA-F]{2}\_[0-9a-fA-F]{2}\_[0-9a-fA-F]{2}\_[0-9a-fA-F]{2})")},
        {AddressForm::None, boost::regex()},
    };
    return patterns;
}

// Reads one piece like strtol: leading blanks and a sign are accepted, reading stops at the first
// character that is no digit of the base. The value must fit a signed 32-bit integer.
std::optional<long long> ParsePiece(const std::string& piece, int base) {
    const char* begin = piece.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, base);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

AddressForm ClassifyAddress(const std::string& identifier) {
    for (const AddressPattern* p = Patterns(); p->form != AddressForm::None; ++p) {
        if (boost::regex_match(identifier, p->expression)) {
            return p->form;
        }
    }
    return AddressForm::None;
}

char AddressSeparator(AddressForm form) {
    switch (form) {
        case AddressForm::IPv4:
            return '.';
        case AddressForm::MacColon:
            return ':';
        case AddressForm::MacHyphen:
            return '-';
        case AddressForm::MacUnderscore:
            return '_';
        case AddressForm::None:
            break;
    }
    return '\0';
}

std::optional<std::uint64_t> PackAddress(const std::string& text, char separator, int base) {
    std::uint64_t packed = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = text.find(separator, start);
        const std::string piece =
            text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        const std::optional<long long> value = ParsePiece(piece, base);
        if (!value || *value < 0 || *value > 0xFF) {
            return std::nullopt;
        }
        packed = (packed << 8) | static_cast<std::uint64_t>(*value);
        if (stop == std::string::npos) {
            return packed;
        }
        start = stop + 1;
    }
}
