/*
 * Implements the mutable and const string-list iterators with one set of shared helpers. Each
 * helper takes the iterator's data record, a table of names for tracing and the iterator's
 * address. Each iterator owns a heap record holding a vector pointer and an index, and copying or
 * assigning an iterator duplicates that record. Comparison looks only at the index. Dereference
 * checks both attachment and bounds, and incrementing stops at the end.
 */
#include "vireon/ZylStringListIterator.h"

#include "core/TraceMessage.h"
#include "core/ZylStringListData.h"
#include "vireon/ZylException.h"

namespace {

// Method fields of one iterator class; both classes share the behaviour below.
struct IteratorMethods {
    // Fully qualified names handed to TraceMessage; kIterator and kConstIterator fill them in, so
    // the shared helpers trace the class that was actually called.
    const char* constructor;
    const char* destructor;
    const char* equal;
    const char* notEqual;
    const char* dereference;
    const char* increment;
};

constexpr IteratorMethods kIterator{
    "Vireon::ZylStringListIterator::ZylStringListIterator",
    "Vireon::ZylStringListIterator::~ZylStringListIterator",
    "Vireon::ZylStringListIterator::operator ==",
    "Vireon::ZylStringListIterator::operator !=",
    "Vireon::ZylStringListIterator::operator *",
    "Vireon::ZylStringListIterator::operator ++",
};

constexpr IteratorMethods kConstIterator{
    "Vireon::ZylStringListConstIterator::ZylStringListConstIterator",
    "Vireon::ZylStringListConstIterator::~ZylStringListConstIterator",
    "Vireon::ZylStringListConstIterator::operator ==",
    "Vireon::ZylStringListConstIterator::operator !=",
    "Vireon::ZylStringListConstIterator::operator *",
    "Vireon::ZylStringListConstIterator::operator ++",
};

void TraceCall(int level, const char* method, const void* object) {
    TraceMessage(level, "Called", "", method, object);
}

// Compares indexes only, not vectors: iterators of two different lists that are both at index 0
// compare equal, as do two unattached iterators.
bool SameIndex(const ZylStringListIteratorData& self, const ZylStringListIteratorData& other,
               const IteratorMethods& methods, const void* object) {
    TraceCall(1, methods.equal, object);
    return self.index == other.index;
}

// Built on SameIndex, so one != call emits two trace lines: the not-equal name first, then the
// equal name.
bool OtherIndex(const ZylStringListIteratorData& self, const ZylStringListIteratorData& other,
                const IteratorMethods& methods, const void* object) {
    TraceCall(1, methods.notEqual, object);
    return !SameIndex(self, other, methods, object);
}

Vireon::ZylString& StringAt(const ZylStringListIteratorData& self, const IteratorMethods& methods,
                            const void* object) {
    TraceCall(1, methods.dereference, object);
    // Rejects an unattached iterator and an iterator at or past the end; for example, index 2 on a
    // two-string list, which is where end() points. The bound is the vector's current size, so
    // strings removed after attaching are caught too.
    if (self.strings == nullptr || self.index >= self.strings->size()) {
        RaiseTraced<Vireon::ZylException>("Iterator is not connected to a valid string", "",
                                          methods.dereference, object);
    }
    // A non-const reference is possible because the record holds a pointer to a non-const vector;
    // the const iterator adds const when it returns.
    return (*self.strings)[self.index];
}

void Step(ZylStringListIteratorData& self, const IteratorMethods& methods, const void* object) {
    TraceCall(1, methods.increment, object);
    // Stepping saturates: at the end, or when unattached, the index stays where it is. Repeated ++
    // past the end therefore keeps comparing equal to end().
    if (self.strings != nullptr && self.index < self.strings->size()) {
        ++self.index;
    }
}

}  // namespace

namespace Vireon {

ZylStringListIterator::ZylStringListIterator() : data(new ZylStringListIteratorData) {
    TraceCall(0, kIterator.constructor, this);
}

// The copy gets a record of its own, so stepping the copy leaves the source where it was.
ZylStringListIterator::ZylStringListIterator(const ZylStringListIterator& other)
    : data(new ZylStringListIteratorData(*other.data)) {
    TraceCall(0, kIterator.constructor, this);
}

ZylStringListIterator::~ZylStringListIterator() {
    TraceCall(0, kIterator.destructor, this);
    delete data;
}

bool ZylStringListIterator::operator==(const ZylStringListIterator& other) const {
    return SameIndex(*data, *other.data, kIterator, this);
}

bool ZylStringListIterator::operator==(const ZylStringListIterator& other) {
    return SameIndex(*data, *other.data, kIterator, this);
}

bool ZylStringListIterator::operator!=(const ZylStringListIterator& other) const {
    return OtherIndex(*data, *other.data, kIterator, this);
}

bool ZylStringListIterator::operator!=(const ZylStringListIterator& other) {
    return OtherIndex(*data, *other.data, kIterator, this);
}

const ZylStringListIterator& ZylStringListIterator::operator=(const ZylStringListIterator& other) {
    *data = *other.data;
    return *this;
}

ZylString& ZylStringListIterator::operator*() { return StringAt(*data, kIterator, this); }

ZylStringListIterator& ZylStringListIterator::operator++() {
    Step(*data, kIterator, this);
    return *this;
}

// Traces the increment name here and again inside Step through the prefix form. It returns the
// copy taken before the step.
ZylStringListIterator ZylStringListIterator::operator++(int) {
    TraceCall(1, kIterator.increment, this);
    ZylStringListIterator old(*this);
    ++*this;
    return old;
}

// The const iterator repeats the same pattern with the const name table and the same record type.
ZylStringListConstIterator::ZylStringListConstIterator() : data(new ZylStringListIteratorData) {
    TraceCall(0, kConstIterator.constructor, this);
}

ZylStringListConstIterator::ZylStringListConstIterator(const ZylStringListConstIterator& other)
    : data(new ZylStringListIteratorData(*other.data)) {
    TraceCall(0, kConstIterator.constructor, this);
}

ZylStringListConstIterator::~ZylStringListConstIterator() {
    TraceCall(0, kConstIterator.destructor, this);
    delete data;
}

bool ZylStringListConstIterator::operator==(const ZylStringListConstIterator& other) const {
    return SameIndex(*data, *other.data, kConstIterator, this);
}

bool ZylStringListConstIterator::operator==(const ZylStringListConstIterator& other) {
    return SameIndex(*data, *other.data, kConstIterator, this);
}

bool ZylStringListConstIterator::operator!=(const ZylStringListConstIterator& other) const {
    return OtherIndex(*data, *other.data, kConstIterator, this);
}

bool ZylStringListConstIterator::operator!=(const ZylStringListConstIterator& other) {
    return OtherIndex(*data, *other.data, kConstIterator, this);
}

const ZylStringListConstIterator& ZylStringListConstIterator::operator=(
    const ZylStringListConstIterator& other) {
    *data = *other.data;
    return *this;
}

const ZylString& ZylStringListConstIterator::operator*() const {
    return StringAt(*data, kConstIterator, this);
}

ZylStringListConstIterator& ZylStringListConstIterator::operator++() {
    Step(*data, kConstIterator, this);
    return *this;
}

ZylStringListConstIterator ZylStringListConstIterator::operator++(int) {
    TraceCall(1, kConstIterator.increment, this);
    ZylStringListConstIterator old(*this);
    ++*this;
    return old;
}

}  // namespace Vireon
