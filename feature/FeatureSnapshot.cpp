// Snapshots: turning a node map or another list into stored features that
// answer without a camera, selectors included.
#include <limits>
#include <memory>
#include <string>

#include "core/BestEffort.h"
#include "feature/ChunkData.h"
#include "feature/ConsumerNodes.h"
#include "feature/FeatureData.h"
#include "feature/FeatureListInternal.h"

namespace {

// Only integer and enumeration features count as possible selectors; the callers also require
// IsSelector to be true.
bool IsSelectorType(const std::string& type)
{
    return type == "IInteger" || type == "IEnumeration";
}

// Steps an integer selector walk; false at the end, also where the increment
// could never reach the next value or the next value would overflow.
bool NextValue(int64_t& value, int64_t increment)
{
    // Example: value 10 with increment 5 steps to 15; an increment of 0 would repeat 10 forever,
    // and value max−3 with increment 5 would wrap, so both end the walk instead.
    if (increment < 1 || value > std::numeric_limits<int64_t>::max() - increment) {
        return false;
    }
    value += increment;
    return true;
}

// Puts a live selector back to the entry it showed, when a snapshot step fails.
class LiveSelectorRestore {
public:
    // When active, the current text is read at once, so the saved value is the one shown before
    // any walk step; an inactive guard reads and restores nothing.
    LiveSelectorRestore(TARVEX2::Node* node, bool active) : node(node), active(active)
    {
        if (active) {
            text = NodeText(node->GetString());
        }
    }
    ~LiveSelectorRestore()
    {
        if (active) {
            // Already failing: the first failure is the one reported.
            BestEffort([this] { node->SetString(TARVEX2::String(text.c_str())); });
        }
    }
    // Called once the caller puts the selector back itself, so the destructor does not write a
    // second time.
    void Dismiss() { active = false; }
    const std::string& Text() const { return text; }

private:
    TARVEX2::Node* node;
    bool active;
    std::string text;
};

// The same for a stored selector of a source list.
class StoredSelectorRestore {
public:
    // Active from construction; `text` is the entry to return to.
    StoredSelectorRestore(Vireon::Feature& selector, const Vireon::ZylString& text) : selector(selector), text(text) {}
    ~StoredSelectorRestore()
    {
        if (active) {
            // Already failing: the first failure is the one reported.
            BestEffort([this] { selector.SetString(text); });
        }
    }
    void Dismiss() { active = false; }

private:
    Vireon::Feature& selector;
    Vireon::ZylString text;
    bool active = true;
};

} // namespace

void FeatureListInternal::CopyFeatures(TARVEX2::NodeMap* nodeMap, const std::string& label)
{
    // First pass: every available node becomes a stored feature, so in the second pass the
    // features a selector selects already exist, whatever the node order.
    ForEachNode(nodeMap, [&](TARVEX2::Node* node) { CopyFeature(node, NodeText(node->GetName()), label); });

    ForEachNode(nodeMap, [&](TARVEX2::Node* node) {
        if (!node->GetAvailable()) {
            return;
        }
        const std::string name = NodeText(node->GetName());
        // Null when the name was not stored in the first pass or an existing feature under it has
        // no stored values; such nodes are skipped.
        FeatureInternal* feature = StoredFeature(name);
        if (!feature) {
            return;
        }
        CopyFeatureEntries(node, label, *feature);
        // Only integer or enumeration nodes that are selectors get a selection and per-entry
        // values; the others keep just their entries.
        if (!(IsSelectorType(NodeText(node->GetInterface())) && node->IsSelector())) {
            return;
        }
        CopyFeatureSelection(node, *feature);
        // The name is looked up again in the map to get the node whose text is saved and put back.
        TARVEX2::Node* live = NodeByName(nodeMap, name);
        LiveSelectorRestore restore(live, true);
        // This walk switches the live selector through its entries; if it raises, the guard's
        // destructor tries to put the saved text back.
        CopyFeatureValues(node, *feature);
        const Vireon::ZylString text(restore.Text().c_str());
        restore.Dismiss();
        // Written explicitly after dismissing the guard, so a failure of this write reaches the
        // caller instead of going through BestEffort.
        live->SetString(TARVEX2::String(restore.Text().c_str()));
        // The stored selector is set to the same entry the camera showed.
        feature->SetString(text);
    });
}

// Copy fills the new feature from the node, with the label passed along.
FeatureInternal FeatureListInternal::CopyAsStored(TARVEX2::Node* node, const std::string& label)
{
    FeatureInternal feature;
    feature.Copy(node, label);
    return feature;
}

void FeatureListInternal::CopyList(const std::shared_ptr<FeatureListInternal>& source)
{
    // First pass, as in CopyFeatures: every source feature is copied before any selection is
    // linked.
    for (const auto& entry : source->Features()) {
        CopyFeature((*source)[entry.first], entry.first);
    }
    for (const auto& entry : source->Features()) {
        const std::string& name = entry.first;
        FeatureInternal& from = (*source)[name];
        // Null, for instance, when this list already held a feature without stored values under
        // the name, since InsertFeature keeps an existing entry.
        FeatureInternal* to = StoredFeature(name);
        if (!to) {
            continue;
        }
        CopyFeatureEntries(from, *to);
        if (!(IsSelectorType(from.GetInterface().c_str()) && from.IsSelector())) {
            continue;
        }
        CopyFeatureSelection(from, *to);
        // The source selector's current entry, saved before CopyFeatureValues switches it through
        // the others.
        const Vireon::ZylString text = from.GetString();
        StoredSelectorRestore restore(from, text);
        CopyFeatureValues(from, *to);
        // Dismissed before the explicit write, so a failure of that write is raised instead of
        // being handled by BestEffort.
        restore.Dismiss();
        from.SetString(text);
        // Source and copy both end on the entry the source showed before the walk.
        to->SetString(text);
    }
}

void FeatureListInternal::CopyFeature(const Vireon::Feature& source, const std::string& name)
{
    FeatureInternal feature;
    feature.Copy(source);
    // InsertFeature drops the copy when the name already exists.
    InsertFeature(name, feature);
}

void FeatureListInternal::CopyFeature(TARVEX2::Node* node, const std::string& name, const std::string& label)
{
    // Unavailable nodes are not stored at all, so StoredFeature later finds nothing under their
    // names.
    if (node->GetAvailable()) {
        InsertFeature(name, CopyAsStored(node, label));
    }
}

void FeatureListInternal::CopyFeatureEntries(const Vireon::Feature& source, FeatureInternal& target)
{
    const std::string type = source.GetInterface().c_str();
    // Integer selectors carry entries too (made from their values); without
    // them a copied integer selector could never be switched.
    if (type != "IEnumeration" && !(type == "IInteger" && source.IsSelector())) {
        return;
    }
    // A selector without a published entry list gets no entries.
    const std::shared_ptr<FeatureListInternal> entries =
        FeatureInternal::DataOf(source).Published(FeatureData::List::Entries);
    if (!entries) {
        return;
    }
    for (const auto& entry : entries->Features()) {
        FeatureInternal copy;
        copy.Copy((*entries)[entry.first]);
        target.AddEnumEntry(entry.first, copy);
    }
}

void FeatureListInternal::CopyFeatureEntries(TARVEX2::Node* node, const std::string& label, FeatureInternal& target)
{
    const std::string type = NodeText(node->GetInterface());
    // Enumeration entries are copied from the entry nodes; unavailable ones are left out.
    if (type == "IEnumeration") {
        ForEachNode(NodeEnumEntries(node), [&](TARVEX2::Node* entry) {
            if (entry->GetAvailable()) {
                FeatureInternal copy;
                copy.Copy(entry, label);
                target.AddEnumEntry(NodeText(entry->GetName()), copy);
            }
        });
        return;
    }
    if (!(node->IsSelector() && type == "IInteger")) {
        return;
    }
    // Integer selector entries come from setting each value and reading the text the node shows.
    // Example: minimum 0, maximum 2, increment 1 gives three entries, named by the texts shown at
    // 0, 1 and 2 and holding those values.
    const int64_t maximum = node->GetIntMax();
    const int64_t minimum = node->GetIntMin();
    // With a single value there is nothing to switch: the node is never written, the guard stays
    // inactive, and the one entry takes the current text.
    const bool walks = maximum != minimum;
    LiveSelectorRestore restore(node, walks);
    int64_t value = node->GetIntMin();
    // The bound is read anew on each step; when the maximum is below the minimum the loop never
    // runs and no entries are made.
    while (value <= node->GetIntMax()) {
        if (walks) {
            node->SetInt(value);
        }
        const std::string text = NodeText(node->GetString());
        FeatureInternal entry;
        // The shown text serves as both the entry's name and its enumeration text, with the
        // integer as its value.
        entry.AddChunkEnumeration(text.c_str(), text.c_str(), value);
        target.AddEnumEntry(text, entry);
        if (!NextValue(value, node->GetIntInc())) {
            break;
        }
    }
    // the restore runs on success as well: the walk always puts the selector back
}

void FeatureListInternal::CopyFeatureSelection(const Vireon::Feature& source, FeatureInternal& target)
{
    const Vireon::FeatureList& selected = source.GetSelectedFeatureList();
    // Each selected feature that is stored in this list under the same name is linked; the others
    // are skipped.
    for (Vireon::FeatureListIterator it = selected.begin(); it != selected.end(); ++it) {
        const std::string name = it.GetName().c_str();
        if (FeatureInternal* feature = StoredFeature(name)) {
            target.AddSelectedFeature(name, *feature);
        }
    }
}

// Links the selected nodes stored in the first pass; the rest stay out of the stored selection.
void FeatureListInternal::CopyFeatureSelection(TARVEX2::Node* node, FeatureInternal& target)
{
    ForEachNode(NodeSelectedNodes(node), [&](TARVEX2::Node* selected) {
        const std::string name = NodeText(selected->GetName());
        if (FeatureInternal* feature = StoredFeature(name)) {
            target.AddSelectedFeature(name, *feature);
        }
    });
}

void FeatureListInternal::CopyFeatureValues(const Vireon::Feature& source, FeatureInternal& target)
{
    // Reading each entry's values requires switching the source selector, hence the const cast.
    Vireon::Feature& selector = const_cast<Vireon::Feature&>(source);
    const std::string type = source.GetInterface().c_str();
    const Vireon::FeatureList& selected = source.GetSelectedFeatureList();
    for (Vireon::FeatureListIterator it = selected.begin(); it != selected.end(); ++it) {
        const std::string name = it.GetName().c_str();
        Vireon::Feature& feature = *it;
        if (type == "IEnumeration") {
            const std::shared_ptr<FeatureListInternal> entries =
                FeatureInternal::DataOf(source).Published(FeatureData::List::Entries);
            if (!entries) {
                continue;
            }
            // With one entry the selector is not written, and the value present now is recorded
            // for that entry.
            const bool switches = entries->Features().size() > 1;
            for (const auto& entry : entries->Features()) {
                if (switches) {
                    selector.SetString(Vireon::ZylString(entry.first.c_str()));
                }
                // Taken while the selector shows this entry, and recorded under the entry name and
                // the selected feature's name.
                const ChunkData snapshot(feature);
                target.SetSelectedValue(entry.first.c_str(), name.c_str(), snapshot.value);
            }
        } else if (type == "IInteger") {
            const int64_t maximum = source.GetIntMax();
            const int64_t minimum = source.GetIntMin();
            int64_t value = source.GetIntMin();
            while (value <= source.GetIntMax()) {
                if (maximum != minimum) {
                    selector.SetInt(value);
                }
                const ChunkData snapshot(feature);
                // Integer records are keyed by the decimal text of the value. Example: minimum 0,
                // maximum 4, increment 2 records under "0", "2" and "4".
                target.SetSelectedValue(std::to_string(value).c_str(), name.c_str(), snapshot.value);
                if (!NextValue(value, source.GetIntInc())) {
                    break;
                }
            }
        }
    }
}

void FeatureListInternal::CopyFeatureValues(TARVEX2::Node* node, FeatureInternal& target)
{
    const std::string type = NodeText(node->GetInterface());
    ForEachNode(NodeSelectedNodes(node), [&](TARVEX2::Node* selected) {
        const std::string name = NodeText(selected->GetName());
        if (!StoredFeature(name)) {
            return; // left out of the selection, so nothing to record
        }
        if (type == "IEnumeration") {
            TARVEX2::NodeMap* entries = NodeEnumEntries(node);
            // As in the stored variant, a single entry means no switch, and only available entries
            // are recorded.
            const bool switches = NodeCount(entries) > 1;
            ForEachNode(entries, [&](TARVEX2::Node* entry) {
                if (!entry->GetAvailable()) {
                    return;
                }
                const std::string entryName = NodeText(entry->GetName());
                if (switches) {
                    node->SetString(TARVEX2::String(entryName.c_str()));
                }
                const ChunkData snapshot(selected);
                target.SetSelectedValue(entryName.c_str(), name.c_str(), snapshot.value);
            });
        } else if (type == "IInteger") {
            const int64_t maximum = node->GetIntMax();
            const int64_t minimum = node->GetIntMin();
            int64_t value = node->GetIntMin();
            // Same walk as in CopyFeatureEntries, but each step records the selected node's value;
            // no guard here, since the caller's guard restores the selector.
            while (value <= node->GetIntMax()) {
                if (maximum != minimum) {
                    node->SetInt(value);
                }
                const ChunkData snapshot(selected);
                target.SetSelectedValue(std::to_string(value).c_str(), name.c_str(), snapshot.value);
                if (!NextValue(value, node->GetIntInc())) {
                    break;
                }
            }
        }
    });
}
