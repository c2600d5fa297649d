/*
 * Tests building a Uuid from raw bytes and from text. The sixteen bytes keep their order in the
 * text form, and parsing ignores case. Raw input of any length other than 16, and malformed text,
 * both throw std::invalid_argument.
 */
#include <solvane/utils/core/Uuid.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using solvane::utils::core::Uuid;

TEST(Uuid, FromRawDataKeepsTextOrder)
{
    const std::array<std::uint8_t, 16> bytes{0x64, 0x69, 0x44, 0xf6, 0xaf, 0xef, 0x4a, 0x94,
                                             0xa5, 0x5d, 0xd1, 0xa3, 0x32, 0x1f, 0x0f, 0xef};
    const Uuid uuid = Uuid::fromRawData(bytes);
    EXPECT_EQ(uuid.toString(), "646944f6-afef-4a94-a55d-d1a3321f0fef");
    EXPECT_EQ(uuid.bytes(), bytes);
    // Upper-case text parses to the same value as the lower-case form toString writes.
    EXPECT_EQ(Uuid::fromString("646944F6-AFEF-4A94-A55D-D1A3321F0FEF"), uuid);
    EXPECT_FALSE(uuid.isNil());
    EXPECT_TRUE(Uuid().isNil());
}

TEST(Uuid, FromRawDataOfAnotherLengthIsRejected)
{
    // Zero bytes and the lengths on either side of 16 all throw. Sixteen bytes of 0xAB then give
    // "ab" in every digit pair.
    for (std::size_t length : {0u, 15u, 17u}) {
        const std::vector<std::uint8_t> bytes(length, 0xAB);
        EXPECT_THROW(Uuid::fromRawData(std::span<const std::uint8_t>(bytes)), std::invalid_argument) << length;
    }
    const std::vector<std::uint8_t> sixteen(16, 0xAB);
    EXPECT_EQ(Uuid::fromRawData(std::span<const std::uint8_t>(sixteen)).toString(),
              "abababab-abab-abab-abab-abababababab");
}

TEST(Uuid, MalformedTextIsRejected)
{
    // Each string breaks one rule of the hyphenated form: it is empty, has no hyphens, is one
    // digit short or one over, has an underscore for a hyphen, has a non-hex digit, or has a
    // hyphen one place early.
    for (const char* text : {"", "646944f6afef4a94a55dd1a3321f0fef", "646944f6-afef-4a94-a55d-d1a3321f0fe",
                             "646944f6-afef-4a94-a55d-d1a3321f0fefa", "646944f6-afef-4a94-a55d_d1a3321f0fef",
                             "g46944f6-afef-4a94-a55d-d1a3321f0fef", "646944f-6afef-4a94-a55d-d1a3321f0fef"}) {
        EXPECT_THROW(Uuid::fromString(text), std::invalid_argument) << text;
    }
}

} // namespace
