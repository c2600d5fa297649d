#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TARVEX2::detail {

// Text forms of node values.
std::string FormatIpv4(int64_t value);
std::string FormatMac(int64_t value);
std::string FormatHex(int64_t value);
std::string FormatDouble(double value);

bool ParseIpv4(const std::string& text, int64_t& value);
bool ParseMac(const std::string& text, int64_t& value);
bool ParseInt(const std::string& text, int64_t& value);
bool ParseDouble(const std::string& text, double& value);
bool ParseBool(const std::string& text, bool& value);
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>& bytes);

// A text of outside input as a refusal shows it: control characters and backslashes escaped as in
// JSON (a NUL as \u0000, so that no C string cuts the message), and a text of more than 64 bytes
// by its first 64, cut where a character begins, and its length. Shown: as it stands in a key
// path (`mmm... (1048576 bytes)`); Quoted: in single quotes (`'mmm...' (1048576 bytes)`).
std::string Shown(const std::string& text);
std::string Quoted(const std::string& text);

} // namespace TARVEX2::detail
