/*
 * Implements ZylStringList over a vector of ZylString kept in a private record that the list owns.
 * Indexing goes through CheckedIndex for its bounds check and trace. begin, end and find each
 * return an iterator attached to that vector at an index; end and an unsuccessful find both sit at
 * the size. Copying a list duplicates its vector.
 */
#include "vireon/ZylStringList.h"

#include <string>

#include "core/TraceMessage.h"
#include "core/ZylStringListData.h"
#include "core/ZylStringListIteratorInternal.h"
#include "vireon/ZylException.h"

namespace {

// Linear search for the first equal string. It returns the size when nothing matches: for example,
// "c" in {"a","b"} gives 2, the same index that end() uses.
std::uint64_t IndexOf(const std::vector<Vireon::ZylString>& strings, const Vireon::ZylString& text) {
    std::uint64_t index = 0;
    while (index < strings.size() && strings[index] != text) {
        ++index;
    }
    return index;
}

// The index, once it is known to lie below the size; both forms of operator[] trace alike.
std::uint64_t CheckedIndex(const std::vector<Vireon::ZylString>& strings, std::uint64_t index,
                           const void* list) {
    const char* method = "Vireon::ZylStringList::operator []";
    // An index equal to the size is already out of range: with three strings, index 3 goes to
    // RaiseTraced, and the index is named in the message.
    if (index >= strings.size()) {
        RaiseTraced<Vireon::NoAccessException>("Could not get string '" + std::to_string(index) + "'!", "",
                                               method, list);
    }
    // The trace text is formatted only while tracing is active.
    if (TraceActive()) {
        TraceMessage(2, "Called with " + std::to_string(index), "", method, list);
    }
    return index;
}

}  // namespace

namespace Vireon {

ZylStringList::ZylStringList() : data(new ZylStringListData) {
    TraceMessage(0, "Called", "", "Vireon::ZylStringList::ZylStringList", this);
}

ZylStringList::ZylStringList(const ZylStringList& other) : data(new ZylStringListData(*other.data)) {
    TraceMessage(0, "Called", "", "Vireon::ZylStringList::ZylStringList", this);
}

ZylStringList::~ZylStringList() {
    TraceMessage(0, "Called", "", "Vireon::ZylStringList::~ZylStringList", this);
    delete data;
}

ZylStringList& ZylStringList::operator=(const ZylStringList& other) {
    // Self-assignment is skipped; otherwise the vector is replaced by a copy of the other list's.
    if (this != &other) {
        data->strings = other.data->strings;
    }
    return *this;
}

ZylString& ZylStringList::operator[](std::uint64_t index) {
    return data->strings[CheckedIndex(data->strings, index, this)];
}

const ZylString& ZylStringList::operator[](std::uint64_t index) const {
    return data->strings[CheckedIndex(data->strings, index, this)];
}

std::uint64_t ZylStringList::size() const { return data->strings.size(); }

ZylStringListConstIterator ZylStringList::begin() const {
    TraceMessage(1, "Called", "", "Vireon::ZylStringList::begin", this);
    // The iterator keeps a pointer to this list's vector and an index, not an element address. It
    // therefore stays usable after push_back reallocates, but it cannot outlive the list.
    ZylStringListConstIteratorInternal position;
    position.Connect(&data->strings, 0);
    return position;
}

ZylStringListIterator ZylStringList::begin() {
    TraceMessage(1, "Called", "", "Vireon::ZylStringList::begin", this);
    ZylStringListIteratorInternal position;
    position.Connect(&data->strings, 0);
    return position;
}

ZylStringListConstIterator ZylStringList::end() const {
    TraceMessage(1, "Called", "", "Vireon::ZylStringList::end", this);
    ZylStringListConstIteratorInternal position;
    position.Connect(&data->strings, data->strings.size());
    return position;
}

ZylStringListIterator ZylStringList::end() {
    TraceMessage(1, "Called", "", "Vireon::ZylStringList::end", this);
    ZylStringListIteratorInternal position;
    position.Connect(&data->strings, data->strings.size());
    return position;
}

ZylStringListConstIterator ZylStringList::find(const ZylString& text) const {
    TraceMessage(1, "Called", "", "Vireon::ZylStringList::find", this);
    ZylStringListConstIteratorInternal position;
    position.Connect(&data->strings, IndexOf(data->strings, text));
    return position;
}

ZylStringListIterator ZylStringList::find(const ZylString& text) {
    TraceMessage(1, "Called", "", "Vireon::ZylStringList::find", this);
    ZylStringListIteratorInternal position;
    position.Connect(&data->strings, IndexOf(data->strings, text));
    return position;
}

// Iterators attached before the clear keep their indexes; their dereference checks against the
// current size and rejects them.
void ZylStringList::clear() { data->strings.clear(); }

void ZylStringList::push_back(const ZylString& text) { data->strings.push_back(text); }

void ZylStringList::pop_back() {
    // An empty list is refused through RaiseTraced with NoAccessException, so vector::pop_back is
    // not reached when the vector is empty.
    if (data->strings.empty()) {
        RaiseTraced<NoAccessException>("Can't pop_back on empty list!", "", "Vireon::ZylStringList::pop_back",
                                       this);
    }
    data->strings.pop_back();
}

}  // namespace Vireon
