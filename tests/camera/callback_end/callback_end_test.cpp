// Once the last object of a camera is gone, or a callback's disable has returned, no call of that
// callback starts on any thread and none is still running (but on the callback's own thread): the
// callback object may go right after it. callback_end_probe runs each case in a process of its own.

#include <gtest/gtest.h>

#include "camera/probe_process.h"

namespace {

class CallbackEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(CallbackEnd, NoCallAfterTheDropOrTheDisable) {
    const probe::Run result = probe::RunCase(CALLBACK_END_PROBE, GetParam());
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    EXPECT_EQ(result.output, "done\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CallbackEnd,
                         ::testing::Values(
                             // Camera A's device-event, image or plug-and-play callback is busy
                             // when its last object goes on an application thread, or in camera
                             // B's image or device-event callback.
                             "event-of-dropped-app", "event-of-dropped-b-image", "event-of-dropped-b-event",
                             "image-of-dropped-app", "image-of-dropped-b-image", "image-of-dropped-b-event",
                             "pnp-of-dropped-app", "pnp-of-dropped-b-image", "pnp-of-dropped-b-event",
                             // A camera's plug-and-play callback follows the device that the camera
                             // holds, and its disable removes it.
                             "pnp-enabled-before-connect", "pnp-after-reconnect",
                             // A device-event callback disabled inside the callback for all names is
                             // not called for the event under way.
                             "disable-in-all-names-callback",
                             // A callback replaced on its key while a call of it is busy, with
                             // another registration on the same dispatcher: that call is over once
                             // the replace, the disable after it, or the last drop has returned.
                             // Replaced from inside its own call, the enable returns at once.
                             "replaced-image-replace", "replaced-image-disable", "replaced-image-drop",
                             "replaced-image-inside", "replaced-event-replace", "replaced-event-disable",
                             "replaced-event-drop", "replaced-event-inside", "replaced-pnp-replace",
                             "replaced-pnp-disable", "replaced-pnp-drop", "replaced-pnp-inside",
                             "replaced-list-replace", "replaced-list-disable", "replaced-list-inside"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return probe::TestName(info.param); });

// Somebody else took the callback out first (the process's end, a disable, the first of two
// disables) while a call of it is busy: the application's own drop, disable or replace still
// returns only once that call is over. taken_probe runs each case.
class TakenFirst : public ::testing::TestWithParam<const char*> {};

TEST_P(TakenFirst, EndReturnsOnlyOnceTheCallIsOver) {
    const probe::Run result = probe::RunCase(TAKEN_PROBE, GetParam());
    ASSERT_TRUE(result.EndedNormally()) << "status " << result.status << "\n" << result.output;
    EXPECT_EQ(result.output, "done\n");
}

// taken-<kind>-<end>: the kinds are camera A's image, device-event ("event") and plug-and-play
// ("pnp") callbacks and the camera list's plug-and-play callback ("list", which has no last drop).
INSTANTIATE_TEST_SUITE_P(Cases, TakenFirst,
                         ::testing::Values("taken-image-drop-in-end", "taken-image-disable-in-end",
                                           "taken-image-replace-vs-disable", "taken-image-disable-twice",
                                           "taken-event-drop-in-end", "taken-event-disable-in-end",
                                           "taken-event-replace-vs-disable", "taken-event-disable-twice",
                                           "taken-pnp-drop-in-end", "taken-pnp-disable-in-end",
                                           "taken-pnp-replace-vs-disable", "taken-pnp-disable-twice",
                                           "taken-list-disable-in-end", "taken-list-replace-vs-disable",
                                           "taken-list-disable-twice"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return probe::TestName(info.param); });

}  // namespace
