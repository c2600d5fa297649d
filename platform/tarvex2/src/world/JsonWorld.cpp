// Worlds described in JSON (format: platform/tarvex2/README.md).
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "world/World.h"

namespace TARVEX2::detail {

namespace {

using Json = nlohmann::json;

void CheckKeys(const Json& object, const std::set<std::string>& allowed, const std::string& where)
{
    if (!object.is_object())
        throw std::runtime_error(where + ": expected an object");
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!allowed.count(it.key()))
            throw std::runtime_error(where + ": unknown key '" + it.key() + "'");
}

std::string Text(const Json& object, const char* key, const std::string& fallback)
{
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<int64_t>());
    if (it->is_number())
        return it->dump();
    if (it->is_boolean())
        return it->get<bool>() ? "1" : "0";
    throw std::runtime_error(std::string("key '") + key + "' must be a string or number");
}

template <class T>
T Value(const Json& object, const char* key, T fallback)
{
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    try {
        return it->get<T>();
    } catch (const Json::exception&) {
        throw std::runtime_error(std::string("key '") + key + "' has the wrong type");
    }
}

Sim::NodeSpec ParseNode(const Json& j)
{
    CheckKeys(j, {"name", "type", "access", "value", "min", "max", "inc", "unit", "description", "displayName",
                  "visibility", "representation", "entries", "children", "selects", "address", "length", "category"},
              "node");
    Sim::NodeSpec n;
    n.name = Text(j, "name", "");
    n.type = Text(j, "type", n.type);
    n.access = Text(j, "access", n.access);
    n.value = Text(j, "value", "");
    n.min = Text(j, "min", "");
    n.max = Text(j, "max", "");
    n.inc = Text(j, "inc", "");
    n.unit = Text(j, "unit", "");
    n.description = Text(j, "description", "");
    n.displayName = Text(j, "displayName", "");
    n.visibility = Text(j, "visibility", "");
    n.representation = Text(j, "representation", "");
    n.category = Text(j, "category", "");
    n.address = Value<uint64_t>(j, "address", 0);
    n.length = Value<uint64_t>(j, "length", 0);
    if (auto it = j.find("entries"); it != j.end()) {
        if (it->is_object()) {
            for (auto e = it->begin(); e != it->end(); ++e)
                n.entries.emplace_back(e.key(), e.value().get<int64_t>());
        } else if (it->is_array()) {
            int64_t next = 0;
            for (const Json& e : *it) {
                if (e.is_string())
                    n.entries.emplace_back(e.get<std::string>(), next++);
                else if (e.is_array() && e.size() == 2) {
                    n.entries.emplace_back(e[0].get<std::string>(), e[1].get<int64_t>());
                    next = e[1].get<int64_t>() + 1;
                } else
                    throw std::runtime_error("node entries: expected names or [name, value] pairs");
            }
        } else
            throw std::runtime_error("node entries: expected an object or an array");
    }
    n.children = Value<std::vector<std::string>>(j, "children", {});
    n.selects = Value<std::vector<std::string>>(j, "selects", {});
    return n;
}

Sim::DeviceSpec ParseDevice(const Json& j)
{
    CheckKeys(j, {"id", "model", "serial", "vendor", "userId", "tlType", "kind", "accessStatus", "firmwareVersion",
                  "mac", "ip", "subnetMask", "gateway", "guid", "portId", "usb3Port", "dmaSupport",
                  "usbFileDescriptor", "discoveryDelayMs", "sensorWidth", "sensorHeight", "frameRate", "memorySize",
                  "nodes", "plugged", "openedByOther", "makerChunks", "files"},
              "device");
    Sim::DeviceSpec d;
    d.id = Text(j, "id", "");
    d.model = Text(j, "model", d.model);
    d.serial = Text(j, "serial", "");
    d.vendor = Text(j, "vendor", d.vendor);
    d.userId = Text(j, "userId", "");
    d.tlType = Text(j, "tlType", "");
    d.kind = Text(j, "kind", d.kind);
    d.accessStatus = Text(j, "accessStatus", d.accessStatus);
    d.firmwareVersion = Text(j, "firmwareVersion", d.firmwareVersion);
    d.mac = Text(j, "mac", "");
    d.ip = Text(j, "ip", "");
    d.subnetMask = Text(j, "subnetMask", "");
    d.gateway = Text(j, "gateway", "");
    d.guid = Text(j, "guid", "");
    d.portId = Text(j, "portId", "");
    d.usb3Port = Value<bool>(j, "usb3Port", d.usb3Port);
    d.dmaSupport = Value<bool>(j, "dmaSupport", d.dmaSupport);
    d.usbFileDescriptor = Value<int64_t>(j, "usbFileDescriptor", 0);
    d.discoveryDelayMs = Value<unsigned>(j, "discoveryDelayMs", 0);
    d.sensorWidth = Value<int64_t>(j, "sensorWidth", d.sensorWidth);
    d.sensorHeight = Value<int64_t>(j, "sensorHeight", d.sensorHeight);
    d.frameRate = Value<double>(j, "frameRate", d.frameRate);
    d.memorySize = Value<uint64_t>(j, "memorySize", d.memorySize);
    d.makerChunks = Value<bool>(j, "makerChunks", false);
    if (auto it = j.find("files"); it != j.end()) {
        if (!it->is_array())
            throw std::runtime_error("device files: expected an array");
        d.files.clear();
        for (const Json& f : *it) {
            CheckKeys(f, {"name", "content", "maxSize"}, "file");
            Sim::DeviceSpec::File file;
            file.name = Text(f, "name", "");
            if (auto c = f.find("content"); c != f.end()) {
                if (c->is_string()) {
                    const std::string text = c->get<std::string>();
                    file.content.assign(text.begin(), text.end());
                } else {
                    file.content = c->get<std::vector<unsigned char>>();
                }
            }
            file.maxSize = Value<uint64_t>(f, "maxSize", file.maxSize);
            d.files.push_back(std::move(file));
        }
    }
    if (auto it = j.find("nodes"); it != j.end()) {
        if (!it->is_array())
            throw std::runtime_error("device nodes: expected an array");
        for (const Json& n : *it)
            d.nodes.push_back(ParseNode(n));
    }
    return d;
}

} // namespace

void BuildJsonWorld(World& world, const std::string& text)
{
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        throw std::runtime_error(std::string("world JSON: ") + e.what());
    }
    CheckKeys(root, {"producers"}, "world");
    auto producers = root.find("producers");
    if (producers == root.end() || !producers->is_array())
        throw std::runtime_error("world: \"producers\" must be an array");
    for (const Json& p : *producers) {
        CheckKeys(p, {"tlType", "vendor", "path", "displayName", "model", "version", "streamSocketSize", "interfaces"},
                  "producer");
        Sim::ProducerSpec ps;
        ps.tlType = Text(p, "tlType", ps.tlType);
        ps.vendor = Text(p, "vendor", ps.vendor);
        ps.path = Text(p, "path", "");
        ps.displayName = Text(p, "displayName", "");
        ps.model = Text(p, "model", "");
        ps.version = Text(p, "version", ps.version);
        ps.streamSocketSize = Value<int64_t>(p, "streamSocketSize", 0);
        const std::string path = world.AddProducer(ps)->Spec().path;
        for (const Json& i : Value<Json>(p, "interfaces", Json::array())) {
            CheckKeys(i, {"id", "displayName", "tlType", "subnets", "devices"}, "interface");
            Sim::InterfaceSpec is;
            is.id = Text(i, "id", "");
            is.displayName = Text(i, "displayName", "");
            is.tlType = Text(i, "tlType", "");
            for (const Json& s : Value<Json>(i, "subnets", Json::array())) {
                CheckKeys(s, {"ip", "mask"}, "subnet");
                is.subnets.push_back({Text(s, "ip", ""), Text(s, "mask", "")});
            }
            const std::string id = world.AddInterface(path, is)->Spec().id;
            for (const Json& d : Value<Json>(i, "devices", Json::array())) {
                DeviceImpl* device = world.AddDevice(id, ParseDevice(d));
                if (!Value<bool>(d, "plugged", true))
                    device->Unplug();
                if (Value<bool>(d, "openedByOther", false))
                    device->SetOpenedByOther(true);
            }
        }
    }
}

} // namespace TARVEX2::detail
