// The application lets go of its only camera, or of the device loader's last user, from inside a
// callback on one of the library's own threads: the process goes on and ends normally, without a
// sanitizer report (drop_probe runs each case in a process of its own).

#include <gtest/gtest.h>

#include <string>

#include "camera/probe_process.h"

namespace {

class DropInsideCallback : public ::testing::TestWithParam<const char*> {};

TEST_P(DropInsideCallback, ProcessGoesOnAndEndsNormally) {
    const probe::Run result = probe::RunCase(DROP_PROBE, GetParam());
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    EXPECT_EQ(result.output, "done\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DropInsideCallback,
                         ::testing::Values(
                             // The callbacks that the application registers on a camera.
                             "image", "pnp", "device",
                             // Trace callbacks on the plug-and-play thread, the two dispatch
                             // threads, the image-callback thread and the receive thread.
                             "trace-switch", "trace-pnp", "trace-device", "trace-image", "trace-receive",
                             // The camera list's plug-and-play callback lets go of the loader's
                             // last user.
                             "list"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return probe::TestName(info.param); });

}  // namespace
