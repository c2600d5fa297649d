#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vireon/ZylTrace.h"

// Routes the library's trace lines into a log file of its own for the lifetime of the object and
// reads them back with their levels.
class TraceLog {
public:
    struct Line {
        int level;
        std::string text;
        bool operator==(const Line& other) const { return level == other.level && text == other.text; }
    };

    TraceLog()
        : path(std::filesystem::temp_directory_path() /
               ("vireon-trace-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".log")) {
        Vireon::ZylTrace().EnableLogfile(path.string().c_str());
    }
    ~TraceLog() {
        Vireon::ZylTrace().DisableLogfile();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // Every line written so far, in order. File format: "<date> <time> [<level>] <line>".
    std::vector<Line> Lines() const {
        std::vector<Line> lines;
        std::ifstream in(path);
        std::string raw;
        while (std::getline(in, raw)) {
            const auto open = raw.find(" [");
            const auto close = raw.find("] ", open);
            if (open == std::string::npos || close == std::string::npos) {
                continue;
            }
            lines.push_back({std::stoi(raw.substr(open + 2, close - open - 2)), raw.substr(close + 2)});
        }
        return lines;
    }

    // Lines written after the mark; Mark() returns the current count.
    std::vector<Line> LinesSince(std::size_t mark) const {
        std::vector<Line> all = Lines();
        return std::vector<Line>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())),
                                 all.end());
    }
    std::size_t Mark() const { return Lines().size(); }

    const std::filesystem::path& Path() const { return path; }

private:
    static inline int counter = 0;
    std::filesystem::path path;
};

inline std::ostream& operator<<(std::ostream& out, const TraceLog::Line& line) {
    return out << "[" << line.level << "] " << line.text;
}
