#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Which of the four address spellings an identifier uses, judged on the whole text.
enum class AddressForm { None, IPv4, MacColon, MacHyphen, MacUnderscore };

AddressForm ClassifyAddress(const std::string& identifier);

// The separator that belongs to an address form ('\0' for None).
char AddressSeparator(AddressForm form);

// Packs "a<sep>b<sep>c..." into one number, eight bits per piece, most significant first.
// Each piece is read in the given base; a piece without digits or outside 0..255 gives no value,
// so an out-of-range piece cannot spill into its neighbour.
std::optional<std::uint64_t> PackAddress(const std::string& text, char separator, int base);
