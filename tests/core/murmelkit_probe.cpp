// Started by the placement tests from copies laid out in temporary folders: turns the log file on
// and prints where the trace library was loaded from, or that it is absent.
#include <cstdio>
#include <fstream>
#include <string>

#include "vireon/ZylException.h"
#include "vireon/ZylTrace.h"

namespace {

std::string MappedTraceLibrary() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto start = line.find('/');
        if (start != std::string::npos && line.find("libmurmelkit", start) != std::string::npos) {
            return line.substr(start);
        }
    }
    return "<not mapped>";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <log file>\n", argv[0]);
        return 2;
    }
    try {
        Vireon::ZylTrace().EnableLogfile(argv[1]);
    } catch (Vireon::FileAccessException& e) {
        std::printf("absent %s\n", e.GetDescription());
        return 0;
    }
    Vireon::ZylTrace().DisableLogfile();
    std::printf("loaded %s\n", MappedTraceLibrary().c_str());
    return 0;
}
