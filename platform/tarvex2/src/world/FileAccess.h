#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvex2/sim.h"

namespace TARVEX2::detail {

class DeviceImpl;

// Length of "FileAccessBuffer" and the most that one read or write moves.
constexpr uint64_t kFileAccessBufferBytes = 256;

// The files of a camera behind the SFNC file access features. Used under the device's node lock.
class FileStore {
public:
    struct File {
        std::vector<unsigned char> content;
        uint64_t maxSize = 0;
        int openMode = -1; // -1 closed, else the "FileOpenMode" value
    };

    explicit FileStore(const std::vector<Sim::DeviceSpec::File>& files);
    std::vector<std::string> Names() const { return order_; }
    File* Find(const std::string& name);

    Sim::FileAccessBehaviour behaviour;

private:
    std::vector<std::string> order_;
    std::map<std::string, File> files_;
};

// Adds "FileAccessControl" to the camera's node map.
void BuildFileAccessNodes(DeviceImpl& device);

} // namespace TARVEX2::detail
