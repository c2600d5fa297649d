/*
 * Builds the image processor's node map and reads its conversion settings back. The constructor
 * creates four setting nodes and keeps pointers to them in Store, where Demosaicing and Sharpening
 * read their current values. It also builds a read-only query: one selector picks a
 * supported-format row by position, a second picks a place in that format's reachable-target list,
 * and TransformationSupport computes the target name on each read. The callbacks hold references
 * to nodes in the module's store, so those nodes must stay at the same addresses while the map is
 * used.
 */
#include "ProcessorNodes.h"

#include <algorithm>
#include <string>

#include "PixelFormats.h"
#include "nodes/NodeMapBuilder.h"

namespace TARVEX2::imageproc {

using detail::NodeImpl;

// Set once in the constructor to nodes the builder created in module.store; Store lives behind a
// unique_ptr, so its address does not change.
struct ProcessorNodes::Store {
    detail::NodeModule module;
    NodeImpl* demosaicing = nullptr;
    NodeImpl* sharpeningMode = nullptr;
    NodeImpl* sharpeningFactor = nullptr;
    NodeImpl* sharpeningThreshold = nullptr;
};

namespace {

// Formats are named in the selector by their position in the table of supported formats.
const PixelFormatInfo& SelectedFormat(const NodeImpl& selector) {
    const auto& formats = SupportedFormats();
    const auto last = static_cast<std::int64_t>(formats.size()) - 1;
    // Clamping keeps an out-of-range index inside the table. Example: a negative value reads row
    // 0, Mono8.
    return formats[static_cast<std::size_t>(std::clamp<std::int64_t>(selector.Current().i, 0, last))];
}

}  // namespace

ProcessorNodes::ProcessorNodes() : store_(std::make_unique<Store>()) {
    Store& s = *store_;
    s.module.context.owner = "ImageProcessor";
    detail::NodeMapBuilder build(s.module.store);
    // Plain conversions (by name, files) stay exact and unsharpened unless a caller asks otherwise.
    s.demosaicing = &build.Enumeration("DemosaicingMethod",
                                       {{"Bilinear3x3", 0}, {"Harlok5x5", 1}, {"NearestNeighbor", 2}}, "Bilinear3x3");
    s.sharpeningMode = &build.Enumeration(
        "SharpeningMode", {{"Off", 0}, {"Global", 1}, {"Adaptive", 2}, {"ActiveNoiseReduction", 3}}, "Off");
    s.sharpeningFactor = &build.Integer("SharpeningFactor", 2, 1, 5);
    s.sharpeningThreshold = &build.Integer("SharpeningSensitivityThreshold", 3, 1, 5);

    detail::EntryList formats;
    for (const auto& f : SupportedFormats()) {
        // Entry values are table positions from 0 up, the same numbers SelectedFormat turns back
        // into rows.
        formats.emplace_back(std::string(f.name), static_cast<std::int64_t>(formats.size()));
    }
    NodeImpl& format = build.Enumeration("PixelFormatInfoSelector", formats, formats.front().first);
    NodeImpl& index = build.Integer("TransformationSupportSelector", 0, 0, 0);
    NodeImpl& support = build.Text("TransformationSupport", "", "RO");
    // The upper bound follows the selected format: 5 for a format in the fixed target list, 6 for
    // any other.
    index.computeIntMax = [&format] {
        return static_cast<std::int64_t>(ReachableTargets(SelectedFormat(format)).size()) - 1;
    };
    support.computeText = [&format, &index] {
        const auto targets = ReachableTargets(SelectedFormat(format));
        const auto last = static_cast<std::int64_t>(targets.size()) - 1;
        return std::string(targets[static_cast<std::size_t>(std::clamp<std::int64_t>(index.Current().i, 0, last))]);
    };
    build.Select("PixelFormatInfoSelector", {"TransformationSupportSelector", "TransformationSupport"});
    build.Select("TransformationSupportSelector", {"TransformationSupport"});
}

ProcessorNodes::~ProcessorNodes() = default;

NodeMap* ProcessorNodes::Map() { return store_->module.Map(); }

DemosaicMethod ProcessorNodes::Demosaicing() const {
    // Uses the entry values set in the constructor; any other value reads as Bilinear3x3.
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
    // Only the mode is clamped here; factor and threshold pass through raw, and SharpenRow clamps
    // both to 1..5.
    p.mode = static_cast<SharpeningMode>(std::clamp<std::int64_t>(store_->sharpeningMode->Current().i, 0, 3));
    p.factor = static_cast<int>(store_->sharpeningFactor->Current().i);
    p.threshold = static_cast<int>(store_->sharpeningThreshold->Current().i);
    return p;
}

}  // namespace TARVEX2::imageproc
