// Features of a connected, streaming simulated camera.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "feature_test_support.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

using Vireon::Cam;
using Vireon::Feature;

namespace {

class StreamingCamera : public ::testing::Test {
protected:
    StreamingCamera()
    {
        TARVEX2::Sim::ResetWorld();
        const std::string producer = TARVEX2::Sim::AddProducer({});
        const std::string interfaceId = TARVEX2::Sim::AddInterface(producer, {});
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = "C1";
        TARVEX2::Sim::NodeSpec steps;
        steps.name = "Steps";
        steps.value = "0";
        steps.min = "0";
        steps.max = "100";
        steps.inc = "4";
        spec.nodes.push_back(steps);
        TARVEX2::Sim::AddDevice(interfaceId, spec);
        camera.Connect("C1");
    }
    ~StreamingCamera() override
    {
        camera.Disconnect();
        TARVEX2::Sim::ResetWorld();
    }

    static uint64_t Executed(const char* command) { return TARVEX2::Sim::CallCount("Node::Execute", command); }

    Cam camera;
};

TEST_F(StreamingCamera, AWriteStopsAndRestartsTheStreamExactlyOnce)
{
    ASSERT_TRUE(camera.IsStreaming());
    const uint64_t stops = Executed("AcquisitionStop");
    const uint64_t starts = Executed("AcquisitionStart");
    camera.GetFeature("Steps").SetInt(9); // adjusted onto the grid
    EXPECT_EQ(camera.GetFeature("Steps").GetInt(), 12);
    EXPECT_EQ(Executed("AcquisitionStop"), stops + 1);
    EXPECT_EQ(Executed("AcquisitionStart"), starts + 1);
    EXPECT_TRUE(camera.IsStreaming());
}

TEST_F(StreamingCamera, AStreamTheApplicationStoppedStaysStopped)
{
    camera.StopStreaming();
    const uint64_t starts = Executed("AcquisitionStart");
    camera.GetFeature("Steps").SetInt(8);
    EXPECT_FALSE(camera.IsStreaming());
    EXPECT_EQ(Executed("AcquisitionStart"), starts);
    camera.StartStreaming();
    EXPECT_TRUE(camera.IsStreaming());
}

TEST_F(StreamingCamera, ACopiedFeatureFailsOnceTheCameraDisconnected)
{
    const Feature copy(camera.GetFeature("Steps"));
    EXPECT_EQ(copy.GetInt(), 0);
    camera.Disconnect();
    EXPECT_EQ(FailureOf([&] { copy.GetInt(); }), "GetInt not possible!");
}

} // namespace
