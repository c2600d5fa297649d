// What the decoder holds while it reads a document, counted by a replaced operator new: the
// bound is on bytes, so it does not depend on the machine's speed or load.
#include "heap_counter.h"
#include "json_documents.h"

#include <solvane/utils/json/Decoder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using solvane::utils::json::decoder::Document;

constexpr std::size_t kDocumentSize = 256 * 1024;
// What a document may cost while it is read and held, in bytes per byte of its text.
constexpr double kMaxBytesPerByte = 30.0;

using MemoryCase = json_documents::Kind;

class DecoderMemory : public ::testing::TestWithParam<MemoryCase> {};

// The file name is named once, not copied into every value: a long one costs no more.
TEST_P(DecoderMemory, StaysUnderItsBoundWhateverTheSourceName)
{
    const std::string text = GetParam().make(kDocumentSize);
    for (const std::string& source : {std::string("m.json"), std::string(1000, 'd') + "/model.json"}) {
        heap_counter::restart();
        const std::size_t before = heap_counter::inUse();
        {
            const Document document = Document::parse(text, source);
            ASSERT_FALSE(document.root().isNull());
        }
        const std::size_t after = heap_counter::inUse();
        const double perByte = static_cast<double>(heap_counter::peak() - before) / static_cast<double>(text.size());
        EXPECT_LT(perByte, kMaxBytesPerByte) << "source name of " << source.size() << " bytes";
        EXPECT_EQ(after, before);
    }
}

// A file's own text counts too.
TEST_P(DecoderMemory, StaysUnderItsBoundReadFromAFile)
{
    const std::string path = ::testing::TempDir() + "solvane_decoder_memory_" + GetParam().name + ".json";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string text = GetParam().make(kDocumentSize);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        std::fclose(file);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 0, SEEK_END);
    const auto size = static_cast<double>(std::ftell(file));
    std::fclose(file);

    heap_counter::restart();
    const std::size_t before = heap_counter::inUse();
    {
        const Document document = Document::parseFile(path);
        ASSERT_FALSE(document.root().isNull());
    }
    EXPECT_LT(static_cast<double>(heap_counter::peak() - before) / size, kMaxBytesPerByte);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Documents, DecoderMemory, ::testing::ValuesIn(json_documents::kKinds),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

} // namespace
