/*
 * Calls a Trigger's execute directly with a firing callback after handleWrite has left a write
 * pending. Several writes before one execute fire once, and nothing pending fires nothing. A
 * callback that throws has its message published as writeError, and the same exception, with its
 * own class, leaves execute.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <solvane/skill/ElementFactory.h>

#include "plugin/Camera.h"
#include "plugin/Trigger.h"
#include "vireon/ZylException.h"

namespace solvane::plugins::kestrovan {
namespace {

class TriggerExecuteTest : public ::testing::Test {
protected:
    skill::ElementFactory factory;
    std::shared_ptr<Camera> camera = factory.make<Camera>(std::make_shared<const Camera::Siblings>());
    CameraWorker worker{*camera};
    // The Trigger is made for the fixture's Camera and worker, and it is realized in SetUp before
    // any write.
    std::shared_ptr<Trigger> trigger = factory.make<Trigger>(*camera, worker);
    int fired = 0;

    void SetUp() override { trigger->realize(); }

    std::string WriteError() const { return trigger->writeState().current()->writeError; }
};

TEST_F(TriggerExecuteTest, NothingPendingFiresNothing) {
    trigger->execute([&] { ++fired; });
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(trigger->writeState().current()->writeTime, TimePoint::min());
}

TEST_F(TriggerExecuteTest, SeveralWritesFireOnce) {
    trigger->handleWrite(true);
    trigger->handleWrite(false);
    trigger->handleWrite(true);
    trigger->execute([&] { ++fired; });
    // The second execute finds nothing pending, since the first consumed all three writes.
    trigger->execute([&] { ++fired; });
    EXPECT_EQ(fired, 1);
    EXPECT_NE(trigger->writeState().current()->writeTime, TimePoint::min());
}

// The worker must receive the original exception: its class and its text are what it publishes.
TEST_F(TriggerExecuteTest, LibraryFailureGoesOnAsItsOwnClass) {
    trigger->handleWrite(true);
    try {
        // The FeatureAccessException clause comes first. Landing in the ZylException clause would
        // mean the exception left execute without its own class.
        trigger->execute([] { throw Vireon::FeatureAccessException("no trigger"); });
        FAIL() << "nothing raised";
    } catch (const Vireon::FeatureAccessException& error) {
        EXPECT_EQ(std::string(error.GetDescription()), "FeatureAccessException: no trigger");
    } catch (const Vireon::ZylException& error) {
        FAIL() << "lost its class: " << error.GetDescription();
    }
    EXPECT_EQ(WriteError(), "FeatureAccessException: no trigger");
}

TEST_F(TriggerExecuteTest, StandardFailureKeepsItsText) {
    trigger->handleWrite(false);
    try {
        trigger->execute([] { throw std::runtime_error("line jammed"); });
        FAIL() << "nothing raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "line jammed");
    } catch (const std::exception& error) {
        FAIL() << "lost its text: " << error.what();
    }
    EXPECT_EQ(WriteError(), "line jammed");
}

}  // namespace
}  // namespace solvane::plugins::kestrovan
