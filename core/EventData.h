#pragma once

#include <cstdint>
#include <string>

// Private record of a ZylEvent. The key is set only by EventInternal; ZylEvent neither shows nor
// copies it.
class EventData {
public:
    virtual ~EventData() = default;

    bool valid = false;
    std::string name;
    std::uint64_t hostTimestamp = 0;
    std::uint64_t deviceTimestamp = 0;
    std::uint64_t id = 0;
    std::string cameraId;
    std::string key;
};
