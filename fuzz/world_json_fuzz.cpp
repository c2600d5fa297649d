// World descriptions in JSON (the file that TARVEX2_SIM_WORLD names): a bad one must be refused
// with an exception, and a world that loads must be usable through the consumer API.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "tarvex2/sim.h"
#include "tarvex2/tarvex2.h"

namespace {

// Walks the categories below a node as a feature tree view would, each once (a node may stand in
// several). A category that holds itself, directly or through others, would send such a walk round
// for ever: the world must refuse it.
void WalkCategories(TARVEX2::Node& node, std::vector<const TARVEX2::Node*>& path,
                    std::set<const TARVEX2::Node*>& walked) {
    if (std::find(path.begin(), path.end(), &node) != path.end()) {
        std::fprintf(stderr, "category cycle through '%s'\n", node.GetName().c_str());
        std::abort();
    }
    if (!walked.insert(&node).second) {
        return;
    }
    path.push_back(&node);
    if (TARVEX2::NodeMap* children = node.GetNodeList()) {
        for (TARVEX2::Node& child : *children) {
            WalkCategories(child, path, walked);
        }
    }
    path.pop_back();
}

// Opens every device of the loaded world and reads each remote node as text, as a program
// browsing the cameras would.
void BrowseWorld() {
    TARVEX2::SystemList* systems = TARVEX2::SystemList::GetInstance();
    systems->Refresh();
    for (TARVEX2::System& system : *systems) {
        system.Open();
        TARVEX2::InterfaceList* interfaces = system.GetInterfaces();
        interfaces->Refresh(1);
        for (TARVEX2::Interface& iface : *interfaces) {
            iface.Open();
            TARVEX2::DeviceList* devices = iface.GetDevices();
            devices->Refresh(0);
            for (TARVEX2::Device& device : *devices) {
                try {
                    device.Open();
                    TARVEX2::NodeMap* nodes = device.GetRemoteNodeList();
                    std::vector<const TARVEX2::Node*> path;
                    std::set<const TARVEX2::Node*> walked;
                    WalkCategories(*device.GetRemoteNode("Root"), path, walked);
                    for (TARVEX2::Node& node : *nodes) {
                        try {
                            node.GetValue();
                        } catch (const std::exception&) {
                        }
                    }
                    device.Close();
                } catch (const std::exception&) {
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        TARVEX2::Sim::LoadWorldJson(text);
    } catch (const TARVEX2::Exceptions::IException&) {
        // The consumer library's own exception class is what its callers catch: anything else
        // escaping a bad world would end their process.
        return 0;
    }
    try {
        BrowseWorld();
    } catch (const std::exception&) {
    }
    return 0;
}
