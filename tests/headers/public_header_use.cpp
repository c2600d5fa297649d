// What applications write with the public headers, compiled (not run) by compile_public_headers.sh
// with -Wall -Wextra -Wpedantic -Werror in C++17 and C++20, by clang and by the build's compiler.

#include <type_traits>
#include <utility>

#include "vireon/vireon.h"

namespace {

// Every comparison of two iterators, each const or not. C++20 also tries the reversed forms of ==
// and != on them, which must not be ambiguous (clang's -Wambiguous-reversed-operator).
template <class Iterator>
int CompareEveryWay(Iterator& first, Iterator& second) {
    // The results are summed and returned so that no comparison goes unused under -Werror. The
    // file is only compiled, so the values themselves do not matter.
    const Iterator& constFirst = first;
    const Iterator& constSecond = second;
    int equal = 0;
    equal += first == second;
    equal += first != second;
    equal += constFirst == second;
    equal += constFirst != second;
    equal += first == constSecond;
    equal += first != constSecond;
    equal += constFirst == constSecond;
    equal += constFirst != constSecond;
    return equal;
}

// Covers a range-for over a const list that yields a non-const Feature&, an explicit iterator
// loop, lookup by name, and comparisons with end() in both orders.
int IterateFeatures(const Vireon::FeatureList& features) {
    int count = 0;
    for (Vireon::Feature& feature : features) {
        count += feature.GetName().length() > 0;
    }
    for (Vireon::FeatureListIterator it = features.begin(); it != features.end(); ++it) {
        ++count;
    }
    Vireon::FeatureListIterator first = features.begin();
    Vireon::FeatureListIterator last = features.end();
    return count + CompareEveryWay(first, last) + (features.find("Width") == features.end()) +
           (features.begin() != features.end()) + (first == features.end()) + (features.begin() != last);
}

// Covers both mutable and const iteration over the list, with postfix increments, find on each,
// and mixed begin/end comparisons.
int IterateStrings(Vireon::ZylStringList& strings) {
    int count = 0;
    for (Vireon::ZylString& text : strings) {
        count += text.length() > 0;
    }
    const Vireon::ZylStringList& constStrings = strings;
    for (const Vireon::ZylString& text : constStrings) {
        count += text.length() > 0;
    }
    for (Vireon::ZylStringListIterator it = strings.begin(); it != strings.end(); it++) {
        ++count;
    }
    for (Vireon::ZylStringListConstIterator it = constStrings.begin(); it != constStrings.end(); it++) {
        ++count;
    }
    Vireon::ZylStringListIterator first = strings.begin();
    Vireon::ZylStringListIterator last = strings.end();
    Vireon::ZylStringListConstIterator constFirst = constStrings.begin();
    Vireon::ZylStringListConstIterator constLast = constStrings.end();
    return count + CompareEveryWay(first, last) + CompareEveryWay(constFirst, constLast) +
           (strings.find("ChunkTimestamp") == strings.end()) +
           (constStrings.find("ChunkTimestamp") != constStrings.end()) + (strings.begin() == last) +
           (first != strings.end()) + (constStrings.begin() == constLast) +
           (constFirst != constStrings.end());
}

// Covers a range-for giving non-const CamInfo&, plus iterator comparisons with end().
int IterateCameras(Vireon::CamInfoList& cameras) {
    int count = 0;
    for (Vireon::CamInfo& info : cameras) {
        count += info.GetSerialNumber().length() > 0;
    }
    Vireon::CamInfoListIterator first = cameras.begin();
    Vireon::CamInfoListIterator last = cameras.end();
    return count + CompareEveryWay(first, last) + (cameras.begin() == cameras.end()) +
           (first != cameras.end());
}

// A range-for over the list returned by GetAvailableChunks, comparing each ZylString with a string
// literal.
int IterateChunks(Vireon::Cam& camera) {
    int count = 0;
    for (const Vireon::ZylString& name : camera.GetAvailableChunks()) {
        count += name == "ChunkFrameID";
    }
    return count;
}

// Calls that keep a reference to their callback take no temporary: whether `Call` compiles with a
// callback of type C (an lvalue for C&, a temporary for C).
#define VIREON_COMPILES(Trait, Object, Call)                                                            \
    template <class C, class = void>                                                                    \
    struct Trait : std::false_type {};                                                                  \
    template <class C>                                                                                  \
    struct Trait<C, std::void_t<decltype(std::declval<Object&>().Call)>> : std::true_type {};

// Each trait is true only when the call is well formed with an argument of type C. With C&,
// declval gives an lvalue. With plain C or const C, it gives an rvalue. The void_t partial
// specialisation is picked only when the decltype expression compiles.
VIREON_COMPILES(CamTakesImageCallback, Vireon::Cam, EnableImageCallback(std::declval<C>()))
VIREON_COMPILES(CamBaseTakesImageCallback, Vireon::CamBase, EnableImageCallback(std::declval<C>()))
VIREON_COMPILES(CamTakesEventCallback, Vireon::Cam,
                EnableEventCallback(std::declval<C>(), "EventExposureEnd"))
VIREON_COMPILES(CamBaseTakesEventCallback, Vireon::CamBase,
                EnableEventCallback(std::declval<C>(), "EventExposureEnd"))
VIREON_COMPILES(CamTakesPnPCallback, Vireon::Cam, EnablePnPEventCallback(std::declval<C>()))
VIREON_COMPILES(CamBaseTakesPnPCallback, Vireon::CamBase, EnablePnPEventCallback(std::declval<C>()))
VIREON_COMPILES(ListTakesPnPCallback, Vireon::CamInfoList, EnablePnPEventCallback(std::declval<C>()))
VIREON_COMPILES(UpdateTakesCallback, Vireon::CamUpdate, EnableUpdateCallback(std::declval<C>()))
VIREON_COMPILES(TraceTakesCallback, const Vireon::ZylTrace, EnableLogCallback(std::declval<C>()))

struct Printer : Vireon::ZylImageCallback {};
// Empty types deriving from each callback base give the traits a named class to pass by reference
// or as a temporary.
struct Events : Vireon::ZylEventCallback {};
struct Progress : Vireon::CamUpdateCallback {};
struct Logger : Vireon::ZylTraceCallback {};

// The controls: a named callback object is taken.
static_assert(CamTakesImageCallback<Printer&>::value, "an image callback object");
// The Cam and CamBase overloads are each checked on their own, since either one could accept a
// temporary.
static_assert(CamBaseTakesImageCallback<Printer&>::value, "an image callback object");
static_assert(CamTakesEventCallback<Events&>::value, "an event callback object");
static_assert(CamBaseTakesEventCallback<Events&>::value, "an event callback object");
static_assert(CamTakesPnPCallback<Events&>::value, "a plug-and-play callback object");
static_assert(CamBaseTakesPnPCallback<Events&>::value, "a plug-and-play callback object");
static_assert(ListTakesPnPCallback<Events&>::value, "a plug-and-play callback object");
static_assert(UpdateTakesCallback<Progress&>::value, "an update callback object");
static_assert(TraceTakesCallback<Logger&>::value, "a trace callback object");

// A temporary, const or not, would dangle.
static_assert(!CamTakesImageCallback<Printer>::value, "a temporary image callback");
// A const temporary is refused too, since it would bind to a const reference just as easily.
static_assert(!CamTakesImageCallback<const Printer>::value, "a temporary image callback");
static_assert(!CamBaseTakesImageCallback<Printer>::value, "a temporary image callback");
static_assert(!CamTakesEventCallback<Events>::value, "a temporary event callback");
static_assert(!CamBaseTakesEventCallback<const Events>::value, "a temporary event callback");
static_assert(!CamTakesPnPCallback<Events>::value, "a temporary plug-and-play callback");
static_assert(!CamBaseTakesPnPCallback<const Events>::value, "a temporary plug-and-play callback");
static_assert(!ListTakesPnPCallback<Events>::value, "a temporary plug-and-play callback");
static_assert(!ListTakesPnPCallback<const Events>::value, "a temporary plug-and-play callback");
// Every trait is also checked with a temporary, so each API is proven both to accept a named
// object and to refuse a temporary.
static_assert(!UpdateTakesCallback<Progress>::value, "a temporary update callback");
static_assert(!TraceTakesCallback<Logger>::value, "a temporary trace callback");
static_assert(!TraceTakesCallback<const Logger>::value, "a temporary trace callback");

}  // namespace

// Having external linkage here makes every function in the anonymous namespace used, so
// -Wunused-function does not fire under -Werror.
int UsePublicHeaders(Vireon::Cam& camera, Vireon::CamInfoList& cameras, Vireon::ZylStringList& strings) {
    return IterateFeatures(camera.GetFeatureList()) + IterateStrings(strings) + IterateCameras(cameras) +
           IterateChunks(camera);
}
