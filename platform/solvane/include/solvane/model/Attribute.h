#pragma once

#include <solvane/Export.h>
#include <solvane/data/DataType.h>
#include <solvane/model/Role.h>
#include <solvane/utils/core/Uuid.h>

#include <cstdint>
#include <string>

namespace solvane::model {

// An attribute of an element: UUID, name, access mode and data type.
class SOLVANE_PLUGIN_API Attribute {
public:
    using Role = model::Role;
    enum class Access : std::uint8_t { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

    // Catalogue attributes, used as they are.
    static const Attribute kDeviceState; // "deviceState", read-only boolean
    static const Attribute kUpdateTime; // "updateTime", read-only time stamp
    static const Attribute kChangeTime; // "changeTime", read-only time stamp
    static const Attribute kQuality; // "quality", read-only quality
    static const Attribute kSourceTime; // "sourceTime", read-only integer (device ticks)
    static const Attribute kWriteTime; // "writeTime", read-only time stamp

    // Roles, from which an element builds attributes of its own type and access.
    static const Role kValue; // "value"
    static const Role kError; // "error"
    static const Role kWriteError; // "writeError"

    Attribute() = default;
    Attribute(utils::core::Uuid uuid, std::string name, Access access, data::DataType dataType);
    Attribute(const Role& role, Access access, data::DataType dataType);

    const utils::core::Uuid& uuid() const noexcept { return uuid_; }
    const std::string& name() const noexcept { return name_; }
    Access access() const noexcept { return access_; }
    data::DataType dataType() const noexcept { return dataType_; }
    bool readable() const noexcept { return access_ != Access::kWriteOnly; }
    bool writable() const noexcept { return access_ != Access::kReadOnly; }

    // Equal when UUID, name, access and data type are.
    friend bool operator==(const Attribute& a, const Attribute& b) noexcept
    {
        return a.uuid_ == b.uuid_ && a.access_ == b.access_ && a.dataType_ == b.dataType_ && a.name_ == b.name_;
    }

private:
    utils::core::Uuid uuid_;
    std::string name_;
    Access access_ = Access::kReadOnly;
    data::DataType dataType_;
};

} // namespace solvane::model
