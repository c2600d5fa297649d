#pragma once

#include <exception>
#include <string>

#include "tarvex2/Export.h"
#include "tarvex2/String.h"

namespace TARVEX2 {
namespace Exceptions {

// Root of every failure the consumer library raises. Catch by this type.
class TARVEX2_API IException : public std::exception {
public:
    IException(const String& description, const String& function);
    ~IException() override;

    const char* what() const noexcept override;
    // The failure as text ("<function>: <description>" is what() gives).
    String GetErrorDescription() const;
    String GetDescription() const;
    String GetFunctionName() const;
    // Name of the concrete class ("NotFoundException", ...).
    virtual String GetType() const;

private:
    std::string description_;
    std::string function_;
    std::string what_;
};

#define TARVEX2_DECLARE_EXCEPTION(Name)                                             \
    class TARVEX2_API Name : public IException {                                    \
    public:                                                                         \
        Name(const String& description, const String& function = String());       \
        ~Name() override;                                                           \
        String GetType() const override;                                            \
    };

TARVEX2_DECLARE_EXCEPTION(ErrorException)             // generic failure, also injected faults
TARVEX2_DECLARE_EXCEPTION(NotFoundException)          // unknown node, id or entry
TARVEX2_DECLARE_EXCEPTION(InvalidArgumentException)   // a value that the call cannot take
TARVEX2_DECLARE_EXCEPTION(OutOfRangeException)        // a value or address outside its range
TARVEX2_DECLARE_EXCEPTION(AccessDeniedException)      // node access mode or device access forbids the call
TARVEX2_DECLARE_EXCEPTION(NotAvailableException)      // the object is gone (unplugged) or not reachable
TARVEX2_DECLARE_EXCEPTION(NotInitializedException)    // the object is not open
TARVEX2_DECLARE_EXCEPTION(ResourceInUseException)     // opened already, by us or another application
TARVEX2_DECLARE_EXCEPTION(TimeoutException)           // nothing arrived in time
TARVEX2_DECLARE_EXCEPTION(LogicalErrorException)      // the call does not fit the node's interface type
TARVEX2_DECLARE_EXCEPTION(NotImplementedException)    // not offered by this object
TARVEX2_DECLARE_EXCEPTION(InvalidWorldException)      // a simulated world that cannot be built: file, key, reason

#undef TARVEX2_DECLARE_EXCEPTION

} // namespace Exceptions
} // namespace TARVEX2
