// An outside program built against an installed vireon_core: lists the cameras, grabs one image
// and writes a trace line to a log file (which needs murmelkit installed beside the library).
#include <vireon/vireon.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <log file>\n", argv[0]);
        return 2;
    }
    try {
        Vireon::ZylTrace trace;
        trace.EnableLogfile(argv[1]);
        trace.Info("installed consumer");

        Vireon::CamInfoList& cameras = Vireon::CamInfoList::Get();
        if (cameras.size() == 0) {
            std::fprintf(stderr, "no camera\n");
            return 1;
        }
        Vireon::Cam cam;
        cam.Connect(cameras[0].GetSerialNumber());
        const Vireon::Image image = cam.GetImage(5000);
        if (image.IsEmpty()) {
            std::fprintf(stderr, "no image\n");
            return 1;
        }
        std::printf("%" PRIu64 " x %" PRIu64 " %s\n", image.GetWidth(), image.GetHeight(),
                    image.GetPixelFormat().c_str());
        cam.Disconnect();
        trace.DisableLogfile();
    } catch (const Vireon::ZylException& e) {
        std::fprintf(stderr, "error: %s\n", e.GetDescription());
        return 1;
    }
    std::ifstream log(argv[1]);
    const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (lines.find("installed consumer") == std::string::npos) {
        std::fprintf(stderr, "trace line missing from %s\n", argv[1]);
        return 1;
    }
    return 0;
}
