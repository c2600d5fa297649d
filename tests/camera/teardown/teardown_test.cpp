// A camera's teardown, or the device loader's end, on one of the library's callback threads that
// makes, connects or drops cameras; a connect racing an assignment of one camera object; a dropped
// camera's plug-and-play callback. The process goes on and ends normally (teardown_probe runs each
// case in a process of its own; a hung case prints "hung: <step>" and ends with status 3).

#include <gtest/gtest.h>

#include "camera/probe_process.h"

namespace {

class TeardownAgainstCallbacks : public ::testing::TestWithParam<const char*> {};

TEST_P(TeardownAgainstCallbacks, ProcessGoesOnAndEndsNormally) {
    const probe::Run result = probe::RunCase(TEARDOWN_PROBE, GetParam());
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    EXPECT_EQ(result.output, "done\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, TeardownAgainstCallbacks,
                         ::testing::Values(
                             // The loader's last user goes while a plug-and-play callback makes a
                             // camera: a camera's own callback, and the camera list's.
                             "pnp-connect-during-drop", "list-connect-during-cleanup",
                             // A device-event callback drops another camera while that camera's
                             // device-event callback runs (and connects its device again).
                             "event-drops-busy-other", "event-drops-busy-other-and-reconnects",
                             // A connect of a shared camera object races assignments to it.
                             "connect-racing-assignment",
                             // Two image callbacks drop their own camera and connect its device.
                             "images-reconnect-own-device",
                             // A camera dropped with its plug-and-play callback enabled.
                             "dropped-pnp-callback"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return probe::TestName(info.param); });

}  // namespace
