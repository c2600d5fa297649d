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

} // namespace TARVEX2::detail
