#pragma once

// A connected simulated camera of a chosen kind and size whose frames come only from the
// test: each pushed frame carries the bytes the test gives, and is fetched as an Image.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera_test_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace imagetest {

using Bytes = std::vector<unsigned char>;

// Bytes 0, 1, 2, ... wrapping at 256, shuffled a little so that rows differ.
inline Bytes Ramp(std::size_t count, unsigned seed = 7) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<unsigned char>((i * 37 + seed) & 0xFF);
    }
    return out;
}

// Writes `value` little-endian into `bytes` bytes at `at`.
inline void PutLe(unsigned char* at, std::uint32_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

struct CameraSpec {
    std::string kind = "mono";          // "mono" or "bayer"
    std::string pixelFormat;            // empty: the camera's first format
    std::int64_t width = 16;
    std::int64_t height = 8;
    bool makerChunks = false;
    std::vector<std::uint32_t> layout{1};  // images per segment of a buffer
    std::vector<TARVEX2::Sim::NodeSpec> nodes;
};

class PushedImageCamera {
public:
    explicit PushedImageCamera(const CameraSpec& spec) {
        TARVEX2::Sim::DeviceSpec device;
        device.serial = "IMG1";
        device.kind = spec.kind;
        device.sensorWidth = spec.width;
        device.sensorHeight = spec.height;
        device.makerChunks = spec.makerChunks;
        device.nodes = spec.nodes;
        id = TARVEX2::Sim::AddDevice(world.interfaceId, device);
        if (!spec.pixelFormat.empty()) {
            TARVEX2::Sim::SetNodeValue(id, "PixelFormat", spec.pixelFormat);
        }
        TARVEX2::Sim::SetFrameSource(id, TARVEX2::Sim::FrameSource::Pushed);
        TARVEX2::Sim::SetBufferLayout(id, spec.layout);
        cam.Connect("IMG1");
    }

    // Pushes one frame starting with `data` and fetches its image.
    Vireon::Image Push(const Bytes& data, TARVEX2::Sim::FrameSpec frame = TARVEX2::Sim::FrameSpec()) {
        frame.data = data;
        EXPECT_TRUE(TARVEX2::Sim::PushFrame(id, frame));
        Vireon::Image image = cam.GetImage(5000);
        EXPECT_FALSE(image.IsEmpty());
        return image;
    }

    // Pushes one JPEG-compressed frame with `payload` as its data and fetches its image.
    Vireon::Image PushJpeg(const Bytes& payload) {
        TARVEX2::Sim::FrameSpec frame;
        frame.jpeg = true;
        return Push(payload, frame);
    }

    camtest::World world;
    std::string id;
    Vireon::Cam cam;
};

// `count` bytes that start with the JPEG start-of-image mark.
inline Bytes JpegPayload(std::size_t count) {
    Bytes payload = Ramp(count);
    payload[0] = 0xFF;
    payload[1] = 0xD8;
    return payload;
}

inline Bytes PixelsOf(const Vireon::Image& image) {
    const auto* data = static_cast<const unsigned char*>(image.GetImageData());
    return data == nullptr ? Bytes() : Bytes(data, data + image.GetSize());
}

}  // namespace imagetest
