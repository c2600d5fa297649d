#include "ProcessorNodes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "PixelFormats.h"
#include "nodes/NodeImpl.h"

namespace TARVEX2::imageproc {

using detail::NodeImpl;
using detail::NodeType;

struct ProcessorNodes::Store {
    detail::NodeContext context;
    detail::NodeStore nodes{&context};
    NodeImpl* demosaicing = nullptr;
    NodeImpl* sharpeningMode = nullptr;
    NodeImpl* sharpeningFactor = nullptr;
    NodeImpl* sharpeningThreshold = nullptr;
};

namespace {

NodeImpl& Enumeration(detail::NodeStore& store, const std::string& name, const std::vector<std::string>& entries,
                      std::int64_t initial) {
    NodeImpl& node = store.Create(name, NodeType::Enumeration);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        NodeImpl& entry = store.CreateDetached(entries[i], NodeType::EnumEntry);
        entry.entryValue = static_cast<std::int64_t>(i);
        node.entries.Add(&entry);
    }
    node.initial.i = initial;
    return node;
}

NodeImpl& Range(detail::NodeStore& store, const std::string& name, std::int64_t initial) {
    NodeImpl& node = store.Create(name, NodeType::Integer);
    node.intMin = 1;
    node.intMax = 5;
    node.initial.i = initial;
    node.initial.d = static_cast<double>(initial);
    return node;
}

// Formats are named in the selector enumerations by their position in the table.
std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (const auto& f : SupportedFormats()) {
        names.emplace_back(f.name);
    }
    return names;
}

std::int64_t FormatIndex(std::string_view name) {
    const auto& formats = SupportedFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].name == name) {
            return static_cast<std::int64_t>(i);
        }
    }
    return 0;
}

std::vector<std::string_view> TargetsOf(const NodeImpl& formatSelector) {
    const auto& formats = SupportedFormats();
    const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(
        formatSelector.Current().i, 0, static_cast<std::int64_t>(formats.size()) - 1));
    return ReachableTargets(formats[index]);
}

}  // namespace

ProcessorNodes::ProcessorNodes() : store_(std::make_unique<Store>()) {
    Store& s = *store_;
    s.context.owner = "ImageProcessor";
    // Plain conversions (by name, files) stay exact and unsharpened unless a caller asks otherwise.
    s.demosaicing = &Enumeration(s.nodes, "DemosaicingMethod", {"Bilinear3x3", "Harlok5x5", "NearestNeighbor"}, 0);
    s.sharpeningMode =
        &Enumeration(s.nodes, "SharpeningMode", {"Off", "Global", "Adaptive", "ActiveNoiseReduction"}, 0);
    s.sharpeningFactor = &Range(s.nodes, "SharpeningFactor", 2);
    s.sharpeningThreshold = &Range(s.nodes, "SharpeningSensitivityThreshold", 3);

    const std::vector<std::string> names = FormatNames();
    NodeImpl& format = Enumeration(s.nodes, "PixelFormatInfoSelector", names, 0);
    NodeImpl& index = s.nodes.Create("TransformationSupportSelector", NodeType::Integer);
    NodeImpl& support = Enumeration(s.nodes, "TransformationSupport", names, 0);
    support.baseAccess = "RO";
    index.intMin = 0;
    index.computeIntMax = [&format] { return static_cast<std::int64_t>(TargetsOf(format).size()) - 1; };
    support.computeInt = [&format, &index] {
        const auto targets = TargetsOf(format);
        const auto i = std::clamp<std::int64_t>(index.Current().i, 0, static_cast<std::int64_t>(targets.size()) - 1);
        return FormatIndex(targets[static_cast<std::size_t>(i)]);
    };
    // A new source format starts its list of targets from the beginning.
    format.afterWrite = [&index](NodeImpl&) { index.SetRaw(detail::NodeValue{}); };
    format.selected.Add(&index);
    format.selected.Add(&support);
    index.selected.Add(&support);
    support.selectors = {&format, &index};
}

ProcessorNodes::~ProcessorNodes() = default;

NodeMap* ProcessorNodes::Map() { return store_->nodes.Map().Facade(); }

DemosaicMethod ProcessorNodes::Demosaicing() const {
    switch (store_->demosaicing->Current().i) {
        case 1:
            return DemosaicMethod::Harlok5x5;
        case 2:
            return DemosaicMethod::NearestNeighbor;
        default:
            return DemosaicMethod::Bilinear3x3;
    }
}

SharpeningParams ProcessorNodes::Sharpening() const {
    SharpeningParams p;
    p.mode = static_cast<SharpeningMode>(std::clamp<std::int64_t>(store_->sharpeningMode->Current().i, 0, 3));
    p.factor = static_cast<int>(store_->sharpeningFactor->Current().i);
    p.threshold = static_cast<int>(store_->sharpeningThreshold->Current().i);
    return p;
}

}  // namespace TARVEX2::imageproc
