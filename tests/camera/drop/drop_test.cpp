// The application lets go of its only camera, or of the device loader's last user, from inside a
// callback on one of the library's own threads: the process goes on and ends normally, without a
// sanitizer report (drop_probe runs each case in a process of its own). And it lets go of the last
// holder of a camera while its image callback runs: the drop waits for that call
// (busy_callback_probe).

#include <gtest/gtest.h>

#include <string>

#include "camera/probe_process.h"

namespace {

void ExpectDone(const char* program, const char* name) {
    const probe::Run result = probe::RunCase(program, name);
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    EXPECT_EQ(result.output, "done\n");
}

std::string CaseName(const ::testing::TestParamInfo<const char*>& info) {
    return probe::TestName(info.param);
}

class DropInsideCallback : public ::testing::TestWithParam<const char*> {};

TEST_P(DropInsideCallback, ProcessGoesOnAndEndsNormally) { ExpectDone(DROP_PROBE, GetParam()); }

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
                         CaseName);

// The callback object goes right after the drop; no call may still run on it or start later.
class DropWhileImageCallbackRuns : public ::testing::TestWithParam<const char*> {};

TEST_P(DropWhileImageCallbackRuns, DropWaitsForTheRunningCall) {
    ExpectDone(BUSY_CALLBACK_PROBE, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, DropWhileImageCallbackRuns,
                         ::testing::Values(
                             // The camera object leaves its scope, or its last shared copy goes on
                             // another application thread.
                             "scope", "thread",
                             // The camera's utilities are the last holder.
                             "utils",
                             // The camera's own device-event callback deletes it.
                             "event"),
                         CaseName);

}  // namespace
