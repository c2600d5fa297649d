// A GetPnPEvent on the camera list that a Cleanup overtakes. A process of its own: Cleanup detaches
// the process-wide list for good.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "discovery/TARVEX2Interface.h"
#include "line_gate.h"
#include "sim_world.h"
#include "vireon/CamInfoList.h"
#include "vireon/ZylException.h"
#include "wait_for.h"

namespace discovery_test {
namespace {

// The poll found the list attached, then the Cleanup ran to its end before the poll reached the
// loader's events: the poll raises as every operation after Cleanup does, rather than returning
// at once with no event as if its time-out had passed.
TEST(CamInfoListPollRaceTest, APollThatCleanupOvertookRaisesNotInitialized) {
    using Clock = std::chrono::steady_clock;
    constexpr std::uint32_t kTimeoutMs = 400;
    SimWorld world;
    SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V")), "1");
    Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
    ASSERT_EQ(list.size(), 1u);
    std::string outcome = "nothing";
    Clock::duration took{};
    {
        // Its trace line comes after the poll's check of the list and before it takes the loader.
        LineGate gate("Vireon::CamInfoList::GetPnPEvent; Called with");
        std::thread poller([&] {
            try {
                const Vireon::ZylEvent event = list.GetPnPEvent(kTimeoutMs);
                outcome = "returned event " + std::to_string(event.GetId());
            } catch (const Vireon::NoAccessException& failure) {
                outcome = failure.GetDescription();
            }
        });
        ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
        list.Cleanup();
        const auto opened = Clock::now();
        gate.Open();
        poller.join();
        took = Clock::now() - opened;
    }
    EXPECT_EQ(outcome, "NoAccessException: CamInfoList is not initialized!")
        << "after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(WaitFor([] { return TARVEX2Interface::GetInstance().GetActiveLoader().expired(); }));
}

}  // namespace
}  // namespace discovery_test
