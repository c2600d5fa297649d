// Worlds described in JSON (format: platform/tarvex2/README.md). Everything read is checked, and
// every refusal names where it sits in the document ("producers[0].interfaces[1].devices[0].ip").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/PositionIndex.h"
#include "nodes/NodeText.h"
#include "tarvex2/Exceptions.h"
#include "world/World.h"

namespace TARVEX2::detail {

namespace {

using Json = nlohmann::ordered_json; // enumeration entries keep the order of the file

// Limits of what a simulated camera may ask for; beyond them a world is refused, not allocated.
constexpr int64_t kMaxSensorPixels = int64_t{65536} * 65536;
// Upper bound of a device's "memorySize" (256 MiB).
constexpr uint64_t kMaxMemorySize = uint64_t{256} << 20;
// Upper bound of a file's "maxSize" (64 MiB).
constexpr uint64_t kMaxFileSize = uint64_t{64} << 20;
// A world file larger than this is no world file (a device, a disk image, /dev/zero).
constexpr std::size_t kMaxWorldFileSize = std::size_t{64} << 20;
constexpr double kMaxFrameRate = 1e6;
// Upper bound of "discoveryDelayMs", in milliseconds.
constexpr int64_t kMaxDiscoveryDelayMs = 600000;

// A refusal at a place of the document.
[[noreturn]] void Refuse(const std::string& where, const std::string& reason)
{
    // Building and BuildJsonWorld turn this invalid_argument into an InvalidWorldException
    // prefixed with the source name.
    throw std::invalid_argument(where + ": " + reason);
}

// Keys come from the document: a place shows them as a refusal shows any text of it.
std::string At(const std::string& where, const std::string& key)
{
    // A key at the top of the document gets no leading dot. At("producers", 0) gives
    // "producers[0]", and adding the key "ip" to that gives "producers[0].ip".
    return where.empty() ? Shown(key) : where + "." + Shown(key);
}
std::string At(const std::string& where, std::size_t index) { return where + "[" + std::to_string(index) + "]"; }

// Besides refusing anything that is not an object, this refuses the first key, in document order,
// that is not in `allowed`.
void CheckKeys(const Json& object, const std::set<std::string>& allowed, const std::string& where)
{
    if (!object.is_object())
        Refuse(where, "expected an object");
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!allowed.count(it.key()))
            Refuse(At(where, it.key()), "unknown key");
}

const Json& Array(const Json& object, const char* key, const std::string& where)
{
    // An absent key yields this shared empty array, so callers simply loop zero times. A key that
    // is present but holds no array is refused.
    static const Json empty = Json::array();
    auto it = object.find(key);
    if (it == object.end())
        return empty;
    if (!it->is_array())
        Refuse(At(where, key), "expected an array");
    return *it;
}

// Numbers are kept as the parser prints them, and booleans become "1" or "0": 3.5 gives "3.5" and
// true gives "1". An absent key returns the fallback unchanged.
std::string Text(const Json& object, const char* key, const std::string& fallback, const std::string& where)
{
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return it->dump();
    if (it->is_number())
        return it->dump();
    if (it->is_boolean())
        return it->get<bool>() ? "1" : "0";
    Refuse(At(where, key), "expected a string or a number");
}

bool Flag(const Json& object, const char* key, bool fallback, const std::string& where)
{
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_boolean())
        Refuse(At(where, key), "expected true or false");
    return it->get<bool>();
}

// An integer within [min, max]; JSON's unsigned and signed forms both count.
int64_t Integer(const Json& value, int64_t min, int64_t max, const std::string& where)
{
    if (!value.is_number_integer())
        Refuse(where, "expected an integer");
    // Unsigned values are compared as uint64_t so that values above INT64_MAX are refused rather
    // than wrapped, and their lower bound matters only when min is above 0. Signed values are
    // compared directly. For example, 2^63 against max INT64_MAX is refused.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<uint64_t>() <= static_cast<uint64_t>(max) &&
                                   (min <= 0 || value.get<uint64_t>() >= static_cast<uint64_t>(min))
                             : value.get<int64_t>() >= min && value.get<int64_t>() <= max;
    if (!inRange)
        Refuse(where, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    // The cast cannot overflow, since the value passed the check against max.
    return value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>()) : value.get<int64_t>();
}

int64_t Integer(const Json& object, const char* key, int64_t fallback, int64_t min, int64_t max,
                const std::string& where)
{
    auto it = object.find(key);
    // An absent key returns the fallback, which is not range-checked.
    return it == object.end() ? fallback : Integer(*it, min, max, At(where, key));
}

// Dotted IPv4 texts; empty means none.
std::string Address(const Json& object, const char* key, const std::string& where)
{
    // Text accepts numbers too, so a numeric value reaches ParseIpv4 as its printed text. An empty
    // or absent value is accepted as no address.
    const std::string text = Text(object, key, "", where);
    int64_t value = 0;
    if (!text.empty() && !ParseIpv4(text, value))
        Refuse(At(where, key), Quoted(text) + " is no IPv4 address");
    return text;
}

std::string Mac(const Json& object, const char* key, const std::string& where)
{
    const std::string text = Text(object, key, "", where);
    int64_t value = 0;
    if (!text.empty() && !ParseMac(text, value))
        Refuse(At(where, key), Quoted(text) + " is no MAC address");
    return text;
}

std::vector<std::string> Names(const Json& object, const char* key, const std::string& where)
{
    std::vector<std::string> names;
    const Json& list = Array(object, key, where);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string())
            Refuse(At(At(where, key), i), "expected a node name");
        names.push_back(list[i].get<std::string>());
    }
    return names;
}

void ParseEntries(const Json& entries, Sim::NodeSpec& n, const std::string& where)
{
    const int64_t lowest = std::numeric_limits<int64_t>::min(), highest = std::numeric_limits<int64_t>::max();
    // Entries are appended after any the node already has.
    if (entries.is_object() || entries.is_array())
        n.entries.reserve(n.entries.size() + entries.size());
    // In object form each key is an entry name and its value is the entry value, in file order
    // because Json keeps that order.
    if (entries.is_object()) {
        for (auto e = entries.begin(); e != entries.end(); ++e)
            n.entries.emplace_back(e.key(), Integer(e.value(), lowest, highest, At(where, e.key())));
        return;
    }
    if (!entries.is_array())
        Refuse(where, "expected an object or an array");
    // In array form a bare name takes the next value: 0 at first, otherwise one above the previous
    // entry. So ["A", ["B", 5], "C"] gives A=0, B=5 and C=6.
    int64_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& e = entries[i];
        if (e.is_string()) {
            n.entries.emplace_back(e.get<std::string>(), next);
        } else if (e.is_array() && e.size() == 2 && e[0].is_string()) {
            const int64_t value = Integer(e[1], lowest, highest, At(At(where, i), 1));
            n.entries.emplace_back(e[0].get<std::string>(), value);
            next = value;
        } else {
            Refuse(At(where, i), "expected a name or a [name, value] pair");
        }
        // This keeps ++next from overflowing. It refuses a value of INT64_MAX even on the last
        // entry.
        if (next == highest)
            Refuse(At(where, i), "no value left for a following entry");
        ++next;
    }
}

Sim::NodeSpec ParseNode(const Json& j, uint64_t memorySize, const std::string& where)
{
    CheckKeys(j, {"name", "type", "access", "value", "min", "max", "inc", "unit", "description", "displayName",
                  "visibility", "representation", "entries", "children", "selects", "address", "length", "category"},
              where);
    Sim::NodeSpec n;
    n.name = Text(j, "name", "", where);
    if (n.name.empty())
        Refuse(At(where, "name"), "a node needs a name");
    n.type = Text(j, "type", n.type, where);
    n.access = Text(j, "access", n.access, where);
    // An empty refusal text means the access mode is accepted.
    if (const std::string refusal = AccessModeRefusal(n.access); !refusal.empty())
        Refuse(At(where, "access"), refusal);
    n.value = Text(j, "value", "", where);
    n.min = Text(j, "min", "", where);
    n.max = Text(j, "max", "", where);
    n.inc = Text(j, "inc", "", where);
    n.unit = Text(j, "unit", "", where);
    n.description = Text(j, "description", "", where);
    n.displayName = Text(j, "displayName", "", where);
    n.visibility = Text(j, "visibility", "", where);
    n.representation = Text(j, "representation", "", where);
    n.category = Text(j, "category", "", where);
    const int64_t memory = static_cast<int64_t>(memorySize);
    // Both length and address lie within [0, memorySize], so memorySize - length cannot underflow.
    // The address test is written as a subtraction so that address + length cannot overflow. With
    // 4096 bytes of memory, length 16 and address 4088, 4088 > 4080 is refused.
    n.length = static_cast<uint64_t>(Integer(j, "length", 0, 0, memory, where));
    n.address = static_cast<uint64_t>(Integer(j, "address", 0, 0, memory, where));
    if (n.length > 0 && n.address > memorySize - n.length)
        Refuse(At(where, "address"), "register of " + std::to_string(n.length) + " bytes at " +
                                         std::to_string(n.address) + " lies outside the memory space of " +
                                         std::to_string(memorySize) + " bytes");
    if (auto it = j.find("entries"); it != j.end())
        ParseEntries(*it, n, At(where, "entries"));
    n.children = Names(j, "children", where);
    n.selects = Names(j, "selects", where);
    return n;
}

Sim::DeviceSpec ParseDevice(const Json& j, const std::string& where)
{
    CheckKeys(j, {"id", "model", "serial", "vendor", "userId", "tlType", "kind", "accessStatus", "firmwareVersion",
                  "mac", "ip", "subnetMask", "gateway", "guid", "portId", "usb3Port", "dmaSupport",
                  "usbFileDescriptor", "discoveryDelayMs", "sensorWidth", "sensorHeight", "frameRate", "memorySize",
                  "nodes", "plugged", "openedByOther", "makerChunks", "files"},
              where);
    Sim::DeviceSpec d;
    d.id = Text(j, "id", "", where);
    d.model = Text(j, "model", d.model, where);
    d.serial = Text(j, "serial", "", where);
    // The serial is required. BuildWorld also uses it to find duplicates on an interface.
    if (d.serial.empty())
        Refuse(At(where, "serial"), "a device needs a serial number");
    d.vendor = Text(j, "vendor", d.vendor, where);
    d.userId = Text(j, "userId", "", where);
    d.tlType = Text(j, "tlType", "", where);
    d.kind = Text(j, "kind", d.kind, where);
    if (const std::string refusal = KindRefusal(d.kind); !refusal.empty())
        Refuse(At(where, "kind"), refusal);
    d.accessStatus = Text(j, "accessStatus", d.accessStatus, where);
    if (const std::string refusal = AccessStatusRefusal(d.accessStatus); !refusal.empty())
        Refuse(At(where, "accessStatus"), refusal);
    d.firmwareVersion = Text(j, "firmwareVersion", d.firmwareVersion, where);
    d.mac = Mac(j, "mac", where);
    d.ip = Address(j, "ip", where);
    d.subnetMask = Address(j, "subnetMask", where);
    d.gateway = Address(j, "gateway", where);
    d.guid = Text(j, "guid", "", where);
    d.portId = Text(j, "portId", "", where);
    d.usb3Port = Flag(j, "usb3Port", d.usb3Port, where);
    d.dmaSupport = Flag(j, "dmaSupport", d.dmaSupport, where);
    d.usbFileDescriptor = Integer(j, "usbFileDescriptor", 0, 0, std::numeric_limits<int32_t>::max(), where);
    // The cast to unsigned fits, since the value lies between 0 and 600000.
    d.discoveryDelayMs = static_cast<unsigned>(Integer(j, "discoveryDelayMs", 0, 0, kMaxDiscoveryDelayMs, where));
    d.sensorWidth = Integer(j, "sensorWidth", d.sensorWidth, 1, kMaxSensorPixels, where);
    d.sensorHeight = Integer(j, "sensorHeight", d.sensorHeight, 1, kMaxSensorPixels, where);
    // The product is checked by division because width * height of two values up to 2^32 can
    // overflow int64_t. For 65536 x 65537, 2^32 / 65537 is 65535, so the sensor is refused.
    if (d.sensorWidth > kMaxSensorPixels / d.sensorHeight)
        Refuse(At(where, "sensorHeight"), "a sensor of " + std::to_string(d.sensorWidth) + " x " +
                                              std::to_string(d.sensorHeight) + " pixels is above 65536 x 65536");
    if (auto it = j.find("frameRate"); it != j.end()) {
        // Integers pass too and are converted to double.
        if (!it->is_number())
            Refuse(At(where, "frameRate"), "expected a number");
        d.frameRate = it->get<double>();
        if (!std::isfinite(d.frameRate) || d.frameRate <= 0 || d.frameRate > kMaxFrameRate)
            Refuse(At(where, "frameRate"), "must be above 0 and at most 1000000 frames per second");
    }
    // The value must lie within 1..256 MiB and is then checked against the register's needs below.
    d.memorySize = static_cast<uint64_t>(
        Integer(j, "memorySize", static_cast<int64_t>(d.memorySize), 1, static_cast<int64_t>(kMaxMemorySize), where));
    // The standard camera's own register lies in the memory space too.
    if (d.memorySize < 0x1000 + 16)
        Refuse(At(where, "memorySize"), "must hold the camera's user data register (at least 4112 bytes)");
    d.makerChunks = Flag(j, "makerChunks", false, where);
    // A present "files" key replaces the spec's default files, even when its array is empty. An
    // absent key keeps the defaults.
    if (j.contains("files")) {
        const std::string at = At(where, "files");
        const Json& files = Array(j, "files", where);
        d.files.clear();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string fileAt = At(at, i);
            const Json& f = files[i];
            CheckKeys(f, {"name", "content", "maxSize"}, fileAt);
            Sim::DeviceSpec::File file;
            file.name = Text(f, "name", "", fileAt);
            file.maxSize = static_cast<uint64_t>(
                Integer(f, "maxSize", static_cast<int64_t>(file.maxSize), 0, static_cast<int64_t>(kMaxFileSize), fileAt));
            if (auto c = f.find("content"); c != f.end()) {
                // A string gives its bytes as they stand. An array gives one byte per integer, and
                // each integer must be 0..255.
                if (c->is_string()) {
                    const std::string text = c->get<std::string>();
                    file.content.assign(text.begin(), text.end());
                } else if (c->is_array()) {
                    for (std::size_t b = 0; b < c->size(); ++b)
                        file.content.push_back(static_cast<unsigned char>(Integer((*c)[b], 0, 255, At(At(fileAt, "content"), b))));
                } else {
                    Refuse(At(fileAt, "content"), "expected a text or an array of bytes");
                }
            }
            // Content longer than maxSize is refused here rather than widened. When "maxSize" is
            // absent, the File default applies.
            if (file.content.size() > file.maxSize)
                Refuse(At(fileAt, "content"), "longer than the file's maximum size");
            d.files.push_back(std::move(file));
        }
    }
    // Nodes are checked against this device's memorySize, so memorySize must be parsed before
    // them.
    const Json& nodes = Array(j, "nodes", where);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        d.nodes.push_back(ParseNode(nodes[i], d.memorySize, At(At(where, "nodes"), i)));
    return d;
}

// Runs one step of building; a failure of the world's own checks gets the place in front.
template <class Step>
auto Building(const std::string& where, Step step)
{
    // An InvalidWorldException passes through unchanged. A NodeSpecError is placed at
    // nodes[entry].key under `where`. Any other IException gets `where` in front of its
    // description.
    try {
        return step();
    } catch (const Exceptions::InvalidWorldException&) {
        throw;
    } catch (const NodeSpecError& e) {
        throw std::invalid_argument(At(At(At(where, "nodes"), e.Entry()), e.Key()) + ": " + e.what());
    } catch (const std::invalid_argument& e) {
        const std::string text = e.what();
        // Refusals of this file carry their place already.
        throw std::invalid_argument(text.rfind(where, 0) == 0 ? text : where + ": " + text);
    } catch (const Exceptions::IException& e) {
        throw std::invalid_argument(where + ": " + e.GetDescription().str());
    }
}

void BuildWorld(World& world, const Json& root)
{
    CheckKeys(root, {"producers"}, "world");
    // The root may hold only "producers", and that key must be present.
    if (!root.contains("producers"))
        Refuse("producers", "missing");
    // An empty place makes At produce plain "producers[i]" paths with no leading dot.
    const Json& producers = Array(root, "producers", "");
    for (std::size_t pi = 0; pi < producers.size(); ++pi) {
        const std::string pAt = At("producers", pi);
        const Json& p = producers[pi];
        CheckKeys(p, {"tlType", "vendor", "path", "displayName", "model", "version", "streamSocketSize", "interfaces"},
                  pAt);
        Sim::ProducerSpec ps;
        ps.tlType = Text(p, "tlType", ps.tlType, pAt);
        ps.vendor = Text(p, "vendor", ps.vendor, pAt);
        ps.path = Text(p, "path", "", pAt);
        ps.displayName = Text(p, "displayName", "", pAt);
        ps.model = Text(p, "model", "", pAt);
        ps.version = Text(p, "version", ps.version, pAt);
        ps.streamSocketSize = Integer(p, "streamSocketSize", 0, 0, std::numeric_limits<int32_t>::max(), pAt);
        // Interfaces are added under the path the world keeps for this producer, not under the
        // text just parsed.
        const std::string path = Building(pAt, [&] { return world.AddProducer(ps)->Spec().path; });
        const Json& interfaces = Array(p, "interfaces", pAt);
        for (std::size_t ii = 0; ii < interfaces.size(); ++ii) {
            const std::string iAt = At(At(pAt, "interfaces"), ii);
            const Json& i = interfaces[ii];
            CheckKeys(i, {"id", "displayName", "tlType", "subnets", "devices"}, iAt);
            Sim::InterfaceSpec is;
            is.id = Text(i, "id", "", iAt);
            is.displayName = Text(i, "displayName", "", iAt);
            is.tlType = Text(i, "tlType", "", iAt);
            const Json& subnets = Array(i, "subnets", iAt);
            for (std::size_t si = 0; si < subnets.size(); ++si) {
                const std::string sAt = At(At(iAt, "subnets"), si);
                CheckKeys(subnets[si], {"ip", "mask"}, sAt);
                is.subnets.push_back({Address(subnets[si], "ip", sAt), Address(subnets[si], "mask", sAt)});
            }
            // Devices are added under the id the world returns for this interface.
            const std::string id = Building(iAt, [&] { return world.AddInterface(path, is)->Spec().id; });
            const Json& devices = Array(i, "devices", iAt);
            // A serial names one camera on its interface; two entries of one serial would be
            // listed as one camera.
            std::map<std::string, std::string> serials;
            for (std::size_t di = 0; di < devices.size(); ++di) {
                const std::string dAt = At(At(iAt, "devices"), di);
                const Json& d = devices[di];
                Sim::DeviceSpec spec = ParseDevice(d, dAt);
                // The map holds each serial with the place of its first device, so a duplicate is
                // refused with both places named.
                const auto [taken, added] = serials.emplace(spec.serial, dAt);
                if (!added)
                    Refuse(At(dAt, "serial"),
                           "serial " + Quoted(spec.serial) + " is that of " + taken->second + " on the same interface");
                // The spec is moved into AddDevice here. Its serial was already used above.
                DeviceImpl* device = Building(dAt, [&] { return world.AddDevice(id, std::move(spec)); });
                // Plugged defaults to true and openedByOther to false. Both are applied to the
                // device after it is added.
                if (!Flag(d, "plugged", true, dAt))
                    device->Unplug();
                if (Flag(d, "openedByOther", false, dAt))
                    device->SetOpenedByOther(true);
            }
        }
    }
}

// The parser's message quotes the token it stopped in ("last read: '...'"), which may be a
// number or a string of millions of bytes: only its head is kept.
std::string WithShortToken(const std::string& message)
{
    constexpr std::size_t kShown = 64;
    const std::string marker = "last read: '";
    const std::size_t start = message.rfind(marker);
    if (start == std::string::npos)
        return message;
    const std::size_t token = start + marker.size();
    // The token runs to the message's last quote.
    const std::size_t length = message.size() - token - (message.back() == '\'' ? 1 : 0);
    if (length <= kShown)
        return message;
    std::size_t cut = token + kShown;
    // The cut moves back over UTF-8 continuation bytes (10xxxxxx) so no character is split. A
    // 100-byte token keeps its first 64 bytes and gains "...' (100 bytes)".
    while (cut > token && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80)
        --cut; // where a character begins
    return message.substr(0, cut) + "...' (" + std::to_string(length) + " bytes)";
}

// Reads a document into a Json value as the parser would, but refuses a key given twice in one
// object (the parser would keep the last one) and names the place of a number beyond a double.
// It keeps the key path of the value being read for that.
class DocumentReader : public nlohmann::json_sax<Json> {
public:
    // Open refuses to go deeper than this many open objects and arrays.
    static constexpr std::size_t kMaxNesting = 256;

    Json& Root() { return root_; }

    // Every scalar callback stores its value through Add, and each returns true so parsing goes
    // on.
    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t& value) override { return Add(std::move(value)); }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    // The key is recorded first so that Place() names the duplicate key itself. It is then looked
    // up among the keys this object has already read.
    bool key(string_t& key) override
    {
        Level& level = levels_.back();
        level.key = key;
        if (level.keys.Find(key, MembersOf(level)) != KeySet::npos)
            Refuse(Place(), "duplicate key");
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const Json::exception& error) override
    {
        // The parser raises out_of_range 406 for a number beyond a double.
        if (error.id == 406)
            Refuse(Place(), "a number is out of range");
        // The message is kept, and returning false ends sax_parse with false, which BuildJsonWorld
        // reports with this text.
        syntaxError_ = "not valid JSON at byte " + std::to_string(position) + ": " + WithShortToken(error.what());
        return false;
    }

    // Why the text is no JSON; empty when it is.
    const std::string& SyntaxError() const { return syntaxError_; }

private:
    using Members = Json::object_t::Container;

    struct MemberName {
        std::string_view operator()(const Members::value_type& member) const { return member.first; }
    };
    // The keys an object has read so far, as positions among its members.
    using KeySet = PositionIndex<MemberName>;

    // An object or array being read; `key` or `index` is where its current member sits.
    struct Level {
        Json* container;
        std::string key;
        std::size_t index = 0;
        KeySet keys;
    };

    static const Members& MembersOf(const Level& level)
    {
        // This is called only from key(), where the current level is an object.
        return level.container->get_ref<const Json::object_t&>();
    }

    std::string Place() const
    {
        std::string place;
        // Each level adds its key or index. For example, this gives "producers[0].interfaces[1]".
        // At the root nothing is open, and the place reads "world".
        for (const Level& level : levels_)
            place = level.container->is_object() ? At(place, level.key) : At(place, level.index);
        return place.empty() ? "world" : place;
    }

    // Stores a value where the reader stands; an array's next element follows once the value is
    // complete (at once for a scalar, at its end for a container).
    template <class Value>
    Json* Store(Value&& value)
    {
        if (levels_.empty()) {
            root_ = std::forward<Value>(value);
            return &root_;
        }
        Level& level = levels_.back();
        if (level.container->is_object()) {
            // The key is new (key() refused a second one): appended without the object's own
            // lookup, which is linear and would make an object of n keys cost n * n.
            Json::object_t::Container& members = level.container->get_ref<Json::object_t&>();
            // A copy of the current key goes with the value. The position is added to `keys` so
            // the next key() sees it.
            members.emplace_back(level.key, Json(std::forward<Value>(value)));
            level.keys.AddLast(members);
            return &members.back().second;
        }
        level.container->push_back(std::forward<Value>(value));
        return &level.container->back();
    }

    template <class Value>
    bool Add(Value&& value)
    {
        Store(std::forward<Value>(value));
        // A scalar is complete once stored, so an array moves to its next index at once.
        if (!levels_.empty() && levels_.back().container->is_array())
            ++levels_.back().index;
        return true;
    }

    bool Open(Json container)
    {
        // A world nests a dozen levels; the bound keeps a place, and the reader's memory per byte, small.
        if (levels_.size() == kMaxNesting)
            Refuse(Place(), "objects and arrays nested too deeply (at most " + std::to_string(kMaxNesting) + ")");
        // The pointer into the parent stays valid while this level is open, because the parent
        // gets no new member until this container closes.
        levels_.push_back(Level{Store(std::move(container)), {}, 0, {}});
        return true;
    }

    bool Close()
    {
        // The closed container is complete, so an enclosing array now moves to its next index.
        levels_.pop_back();
        if (!levels_.empty() && levels_.back().container->is_array())
            ++levels_.back().index;
        return true;
    }

    Json root_;
    std::vector<Level> levels_;
    std::string syntaxError_;
};

} // namespace

std::string ReadWorldFile(const std::string& path)
{
    const auto refuse = [&](const std::string& reason) {
        throw Exceptions::InvalidWorldException(path + ": " + reason, "Sim::LoadWorld");
    };
    // O_CLOEXEC keeps the descriptor from leaking into a child process started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        refuse("cannot read the world file");
    // The descriptor is closed on every exit, including the exceptions thrown by refuse.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        refuse("cannot read the world file");
    if (S_ISDIR(status.st_mode))
        refuse("cannot read the world file (a directory)");
    const std::string tooLarge = "a world file holds at most " + std::to_string(kMaxWorldFileSize >> 20) + " MiB";
    // A regular file is refused by its stated size before anything is read.
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > kMaxWorldFileSize)
        refuse(tooLarge);
    // Other files (a pipe, a device) tell no size: read up to one byte past the limit.
    std::string text;
    // The limit is checked before each append, so text never exceeds kMaxWorldFileSize. A stream
    // of exactly the limit is accepted.
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            refuse("cannot read the world file");
        if (count == 0)
            return text;
        if (text.size() + static_cast<std::size_t>(count) > kMaxWorldFileSize)
            refuse(tooLarge);
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

void BuildJsonWorld(World& world, const std::string& text, const std::string& source)
{
    // The source name begins every message. Without one, messages begin with "world JSON".
    const std::string name = source.empty() ? std::string("world JSON") : source;
    try {
        // The parser takes a NUL byte for the end of the text and would ignore what follows.
        if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
            throw Exceptions::InvalidWorldException(name + ": not valid JSON at byte " + std::to_string(nul + 1) +
                                                        ": a NUL byte (a JSON text holds none; a string writes it "
                                                        "as \\u0000)",
                                                    "Sim::LoadWorld");
        DocumentReader reader;
        if (!Json::sax_parse(text, &reader))
            throw Exceptions::InvalidWorldException(name + ": " + reader.SyntaxError(), "Sim::LoadWorld");
        BuildWorld(world, reader.Root());
    } catch (const Exceptions::InvalidWorldException&) {
        throw;
    } catch (const std::exception& e) {
        throw Exceptions::InvalidWorldException(name + ": " + e.what(), "Sim::LoadWorld");
    }
}

} // namespace TARVEX2::detail
