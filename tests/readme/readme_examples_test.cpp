// Runs every C++ example of the README, as it stands there, on the simulated default world.
// Each runs in a working folder of its own that holds the local files the examples name.
#include <vireon/vireon.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "readme_example.h"

namespace {

// The firmware container that the update example loads: one update for the default mono camera.
constexpr const char* kContainer =
    R"({"updates": [{"Description": "README example", "Version": "2.0.0", "models": ["HL-U3-M640"]}]})";

class ReadmeExampleTest : public testing::TestWithParam<ReadmeExample> {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::string name = (std::filesystem::temp_directory_path() / "readme_example_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder = name;
        std::filesystem::current_path(folder);
        std::ofstream(folder / "firmware.container") << kContainer;
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path previous;
    std::filesystem::path folder;
};

TEST_P(ReadmeExampleTest, RunsWithoutAnException)
{
    const ReadmeExample& example = GetParam();
    try {
        Vireon::Cam cam;
        if (example.needsCamera) {
            cam.Connect("");
            ASSERT_TRUE(cam.IsConnected());
        }
        example.run(cam);
    } catch (const Vireon::ZylException& error) {
        FAIL() << example.where << ": " << error.GetDescription();
    }
}

std::string ExampleName(const testing::TestParamInfo<ReadmeExample>& info)
{
    std::string name = info.param.where;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExampleTest,
                         testing::ValuesIn(kReadmeExamples, kReadmeExamples + kReadmeExampleCount), ExampleName);

}  // namespace
