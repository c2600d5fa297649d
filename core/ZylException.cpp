/*
 * Implements the library's exception type and its subclasses. The base keeps its message in a heap
 * string that it owns: copying gives the copy its own string, and destruction frees it. The base
 * traces its life through TraceMessage. One macro generates every subclass; it builds the prefixed
 * message and forwards copying and assignment to the base.
 */
#include "vireon/ZylException.h"

#include "core/TraceMessage.h"

namespace {

// Builds a subclass message: class NoAccessException with message "x" gives "NoAccessException:
// x".
std::string Prefixed(const char* className, const char* message) {
    return std::string(className) + ": " + message;
}

// Traces only while tracing is active. The traced name is "Vireon::", then the class, the
// separator and the class again, so the separator "::~" yields the destructor's name.
void TraceSubclassLine(int level, const char* className, const char* separator, const void* object) {
    if (TraceActive()) {
        TraceMessage(level, "Called", "", std::string("Vireon::") + className + separator + className,
                     object);
    }
}

}  // namespace

namespace Vireon {

// The description is allocated separately for each object, so a copy does not point at another
// object's string.
ZylException::ZylException(const char* message) : description(new std::string(message)) {
    if (TraceActive()) {
        TraceMessage(0, "Called with " + *description, "", "Vireon::ZylException::ZylException", this);
    }
}

ZylException::ZylException(const ZylException& other) : description(new std::string(*other.description)) {}

// Copies the text into this object's own string instead of taking the other's pointer, so each
// destructor frees only the string its object allocated.
const ZylException& ZylException::operator=(const ZylException& other) {
    *description = *other.description;
    return *this;
}

// Unlike the constructor, this traces without first checking TraceActive.
ZylException::~ZylException() {
    TraceMessage(0, "Called", "", "Vireon::ZylException::~ZylException", this);
    delete description;
}

const char* ZylException::GetDescription() {
    TraceMessage(1, "Called", "", "Vireon::ZylException::GetDescription", this);
    return description->c_str();
}

const char* ZylException::GetDescription() const {
    TraceMessage(1, "Called", "", "Vireon::ZylException::GetDescription", this);
    return description->c_str();
}

// Each subclass prefixes its class name to the message and traces its own construction and
// destruction after (respectively before) the base class.
#define VIREON_DEFINE_EXCEPTION(Name, level)                                           \
    Name::Name(const char* message) : ZylException(Prefixed(#Name, message).c_str()) { \
        TraceSubclassLine(level, #Name, "::", this);                                   \
    }                                                                                  \
    Name::Name(const Name& other) : ZylException(other) {}                             \
    Name& Name::operator=(const Name& other) {                                         \
        ZylException::operator=(other);                                                \
        return *this;                                                                  \
    }                                                                                  \
    Name::~Name() { TraceSubclassLine(level, #Name, "::~", this); }

VIREON_DEFINE_EXCEPTION(NotConnectedException, 0)
VIREON_DEFINE_EXCEPTION(NoAccessException, 0)
VIREON_DEFINE_EXCEPTION(FeatureAccessException, 0)
VIREON_DEFINE_EXCEPTION(NoImageBufferException, 0)
VIREON_DEFINE_EXCEPTION(FileAccessException, 0)
VIREON_DEFINE_EXCEPTION(InvalidArgumentException, 1)

#undef VIREON_DEFINE_EXCEPTION

}  // namespace Vireon
