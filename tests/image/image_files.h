#pragma once

// Files that image tests write and compare: a folder of their own, and the BMP file that a
// grey or colour image must give, built here field by field.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "pushed_image_camera.h"

namespace imagetest {

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
        path = std::filesystem::temp_directory_path() / ("vireon_save_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The BMP file of `pixels` (rows top first, tightly packed), written out field by field.
inline Bytes ExpectedBmp(const Bytes& pixels, std::uint32_t width, std::uint32_t height, bool colour) {
    const std::uint32_t row = width * (colour ? 3 : 1);
    const std::uint32_t padded = (row + 3) / 4 * 4;
    const std::uint32_t offset = colour ? 54 : 54 + 1024;
    Bytes file(offset + height * padded, 0);
    auto le = [&](std::size_t at, std::uint32_t value, int bytes) { PutLe(&file[at], value, bytes); };
    file[0] = 'B';
    file[1] = 'M';
    le(2, static_cast<std::uint32_t>(file.size()), 4);
    le(10, offset, 4);
    le(14, 40, 4);
    le(18, width, 4);
    le(22, height, 4);
    le(26, 1, 2);
    le(28, colour ? 24 : 8, 2);
    if (!colour) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            le(54 + 4 * i, i | i << 8 | i << 16, 4);
        }
    }
    for (std::uint32_t line = 0; line < height; ++line) {
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - line) * row);
        std::copy(from, from + row, file.begin() + static_cast<std::ptrdiff_t>(offset + line * padded));
    }
    return file;
}

}  // namespace imagetest
