// The process's end while the device loader's own threads still let go of it (end_probe does the
// work, one process per run): the probe ends normally, without a sanitizer report, and prints only
// "done".

#include <gtest/gtest.h>

#include <string>

#include "camera/probe_process.h"

namespace {

struct EndCase {
    const char* name;
    int runs;
};

void PrintTo(const EndCase& endCase, std::ostream* out) { *out << endCase.name; }

class LoaderAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LoaderAtTheEnd, StaysForTheEndsRetirement) {
    for (int run = 0; run < GetParam().runs; ++run) {
        const probe::Run result = probe::RunCase(END_PROBE, GetParam().name);
        ASSERT_FALSE(result.TimedOut()) << "run " << run << ": the process hung\n" << result.output;
        ASSERT_TRUE(result.EndedNormally()) << "run " << run << ", status " << result.status << "\n"
                                            << result.output;
        EXPECT_EQ(result.output, "done\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderAtTheEnd,
                         ::testing::Values(
                             // The last let-go runs on the loader's own poll thread, inside a switch.
                             EndCase{"poll-thread", 3}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return probe::TestName(info.param.name);
                         });

}  // namespace
