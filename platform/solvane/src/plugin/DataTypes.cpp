// The platform's constant records: data types, catalogue attributes and roles. They are in one
// file so that the data types (constant-initialised) exist before the attributes that use them.
#include <solvane/data/DataType.h>
#include <solvane/data/Value.h>
#include <solvane/model/Attribute.h>
#include <solvane/process/Event.h>
#include <solvane/process/Task.h>
#include <solvane/utils/text/Format.h>

namespace solvane::data {

constinit const DataType DataType::kBoolean{1, "boolean"};
constinit const DataType DataType::kInteger{2, "integer"};
constinit const DataType DataType::kFloatingPoint{3, "floatingPoint"};
constinit const DataType DataType::kString{4, "string"};
constinit const DataType DataType::kTimeStamp{5, "timeStamp"};
constinit const DataType DataType::kQuality{6, "quality"};
constinit const DataType DataType::kImage{7, "image"};

// Maps the variant's alternative index to its data type: alternatives 2 and 3 both report
// kInteger, and index 0 or any index past 8 yields a default-constructed DataType.
DataType dataTypeOf(const Value& value) noexcept
{
    switch (value.index()) {
    case 1:
        return DataType::kBoolean;
    case 2:
    case 3:
        return DataType::kInteger;
    case 4:
        return DataType::kFloatingPoint;
    case 5:
        return DataType::kString;
    case 6:
        return DataType::kTimeStamp;
    case 7:
        return DataType::kQuality;
    case 8:
        return DataType::kImage;
    default:
        return DataType{};
    }
}

namespace {

// Visitor for std::visit with one overload per alternative of Value; each renders the held value
// as short text for messages.
struct TextOf {
    std::string operator()(std::monostate) const { return "(none)"; }
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    // Signed and unsigned integers print alike, so the text alone does not show which alternative
    // held the number.
    std::string operator()(std::int64_t value) const { return std::to_string(value); }
    std::string operator()(std::uint64_t value) const { return std::to_string(value); }
    std::string operator()(double value) const { return utils::text::formatNumber(value); }
    // Wraps the string in quotation marks as it stands, adding no escapes.
    std::string operator()(const std::string& value) const { return "\"" + value + "\""; }
    std::string operator()(TimeStamp value) const { return utils::text::formatTime(value); }
    std::string operator()(Quality value) const
    {
        switch (value) {
        case Quality::kGood:
            return "good";
        case Quality::kUncertain:
            return "uncertain";
        case Quality::kSubstituted:
            return "substituted";
        case Quality::kBad:
            return "bad";
        }
        // Reached only for a value outside the four named enumerators, which is printed by its
        // integer value, for example "quality 7".
        return "quality " + std::to_string(static_cast<int>(value));
    }
    // Colour space and depth appear as their underlying enumerator numbers, not names, followed by
    // the pixel buffer's byte count.
    std::string operator()(const Image& image) const
    {
        if (image.empty()) {
            return "image (empty)";
        }
        return "image " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + " space " +
               std::to_string(static_cast<std::uint32_t>(image.colorSpace())) + " depth " +
               std::to_string(static_cast<std::uint32_t>(image.colorDepth())) + " (" +
               std::to_string(image.pixels().size()) + " bytes)";
    }
};

} // namespace

// std::visit picks the TextOf overload that matches the alternative held.
std::string toText(const Value& value) { return std::visit(TextOf{}, value); }

} // namespace solvane::data

namespace solvane::model {

namespace {

using utils::core::Uuid;

// Every attribute built here is read-only, and Uuid::fromString raises std::invalid_argument
// during static initialisation if the text is malformed.
Attribute catalogue(const char* uuid, const char* name, data::DataType type)
{
    return Attribute(Uuid::fromString(uuid), name, Attribute::Access::kReadOnly, type);
}

} // namespace

Attribute::Attribute(utils::core::Uuid uuid, std::string name, Access access, data::DataType dataType)
    : uuid_(uuid), name_(std::move(name)), access_(access), dataType_(dataType)
{
}

// Takes its identity from the role: the attribute gets the role's UUID and name, plus the given
// access and data type.
Attribute::Attribute(const Role& role, Access access, data::DataType dataType)
    : Attribute(role.uuid, role.name, access, dataType)
{
}

// These constants are initialised dynamically because Uuid::fromString runs at start-up, so static
// initialisers in other files must not rely on them being built yet.
const Attribute Attribute::kDeviceState =
    catalogue("8483fe3b-e42a-4ca5-9f39-0df431aee177", "deviceState", data::DataType::kBoolean);
const Attribute Attribute::kUpdateTime =
    catalogue("fe063b99-a340-470c-a92b-53b37c0f01d9", "updateTime", data::DataType::kTimeStamp);
const Attribute Attribute::kChangeTime =
    catalogue("1aa12339-c7f7-421c-b3ca-c14a7972cd1e", "changeTime", data::DataType::kTimeStamp);
const Attribute Attribute::kQuality =
    catalogue("fecacd90-ed70-4807-828d-6ee26a577bcb", "quality", data::DataType::kQuality);
const Attribute Attribute::kSourceTime =
    catalogue("82844ab6-f313-4670-b89f-d1ee4bd7453f", "sourceTime", data::DataType::kInteger);
const Attribute Attribute::kWriteTime =
    catalogue("5e243987-9c7f-43ce-8945-0109a7039129", "writeTime", data::DataType::kTimeStamp);

// A role pairs a UUID with a name; Attribute's role constructor copies both into an attribute.
const Attribute::Role Attribute::kValue{Uuid::fromString("e69d77ea-90c6-4565-bcfa-603c858a9538"), "value"};
const Attribute::Role Attribute::kError{Uuid::fromString("95dcbf80-a6ba-4a81-9664-7c4d1347461d"), "error"};
const Attribute::Role Attribute::kWriteError{Uuid::fromString("1f7b4a0a-f2a8-4c91-9b37-0d2c2c4fd102"),
                                             "writeError"};

} // namespace solvane::model

namespace solvane::process {

// Event and task roles follow the same pattern: a fixed UUID parsed at start-up plus a name.
const Event::Role Event::kChanged{utils::core::Uuid::fromString("02f9a582-c831-4455-bfdb-1f3cd905977a"), "changed"};
const Event::Role Event::kConnected{utils::core::Uuid::fromString("aa844ea6-5ad2-47ff-b126-ec9437e63cfe"),
                                    "connected"};
const Event::Role Event::kDisconnected{utils::core::Uuid::fromString("60379e69-bcf3-46b0-80b7-e433267c79c7"),
                                       "disconnected"};
const Task::Role Task::kReconnect{utils::core::Uuid::fromString("f070c4dc-4609-4545-953b-a800de12f125"),
                                  "reconnect"};

} // namespace solvane::process
