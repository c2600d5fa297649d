// Lists the cameras, saves one image of each as a BMP file in the current folder, then
// connects to the first, grabs images by polling and then through a callback, and prints
// what each image carries and the frame rate reached.

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "vireon/CamInfoList.h"
#include "vireon/vireon.h"

using namespace Vireon;

namespace {

constexpr int kImages = 10;

void PrintImage(const char* how, const Image& image) {
    std::printf("  %-8s %4" PRIu64 " x %-4" PRIu64 " %-10s frame %6" PRIu64 "  time stamp %" PRIu64 "\n", how,
                image.GetWidth(), image.GetHeight(), image.GetPixelFormat().c_str(), image.GetBufferID(),
                image.GetTimestamp());
}

double Rate(int images, std::chrono::steady_clock::time_point start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? images / seconds : 0.0;
}

class PrintingCallback : public ZylImageCallback {
public:
    std::atomic<int> received{0};
    void ImageCallback(const Image& image) override {
        if (received < kImages) {
            PrintImage("callback", image);
        }
        ++received;
    }
};

// Camera texts become part of a file name: anything but letters, digits, '-' and '_' is
// replaced, so that no name reaches outside the folder.
std::string FileNamePart(const ZylString& text) {
    std::string part = text.c_str();
    for (char& c : part) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain) {
            c = '_';
        }
    }
    return part;
}

// Connects to one camera, takes an image and saves it as <model>_<serial>.bmp in the
// current folder; returns the file's path.
std::string SaveOneImage(CamInfo& info) {
    Cam cam;
    cam.Connect(info.GetSerialNumber());
    const Image image = cam.GetImage(1000);
    if (image.IsEmpty()) {
        throw NoImageBufferException("no image within 1000 ms");
    }
    const std::filesystem::path path = std::filesystem::current_path() /
                                       (FileNamePart(info.GetModelName()) + "_" + FileNamePart(info.GetSerialNumber()) + ".bmp");
    image.Save(path.string().c_str());
    cam.Disconnect();
    return path.string();
}

}  // namespace

int main() {
    try {
        CamInfoList& cameras = CamInfoList::Get();
        std::printf("%" PRIu64 " camera(s):\n", cameras.size());
        for (auto it = cameras.begin(); it != cameras.end(); ++it) {
            CamInfo& info = *it;
            std::printf("  %-4s %-10s %-12s serial %s\n", info.GetTLType().c_str(), info.GetVendorName().c_str(),
                        info.GetModelName().c_str(), info.GetSerialNumber().c_str());
        }
        if (cameras.size() == 0) {
            std::fprintf(stderr, "error: no camera found\n");
            return 1;
        }

        std::printf("one image of each camera:\n");
        for (auto it = cameras.begin(); it != cameras.end(); ++it) {
            std::printf("  saved %s\n", SaveOneImage(*it).c_str());
        }

        Cam cam;
        cam.Connect(cameras[0].GetSerialNumber());
        std::printf("connected to %s (%s)\n", cameras[0].GetModelName().c_str(),
                    cameras[0].GetSerialNumber().c_str());

        std::printf("polling:\n");
        auto start = std::chrono::steady_clock::now();
        int polled = 0;
        while (polled < kImages) {
            Image image = cam.GetImage(1000);
            if (image.IsEmpty()) {
                std::fprintf(stderr, "error: no image within 1000 ms\n");
                return 1;
            }
            PrintImage("polled", image);
            ++polled;
        }
        std::printf("  %.1f frames per second\n", Rate(polled, start));

        std::printf("callback:\n");
        PrintingCallback callback;
        start = std::chrono::steady_clock::now();
        cam.EnableImageCallback(callback);
        const auto deadline = start + std::chrono::seconds(5);
        while (callback.received < kImages && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cam.DisableImageCallback();
        std::printf("  %.1f frames per second\n", Rate(callback.received, start));
        cam.Disconnect();
        if (callback.received < kImages) {
            std::fprintf(stderr, "error: %d of %d images through the callback within 5 s\n", callback.received.load(),
                         kImages);
            return 1;
        }
        return 0;
    } catch (const ZylException& e) {
        std::fprintf(stderr, "error: %s\n", e.GetDescription());
        return 1;
    }
}
