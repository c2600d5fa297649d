/*
 * Gives every exception type of the consumer API one base, IException, which keeps the description
 * and the name of the throwing function and builds the what() text once, at construction. The
 * macro then stamps out each derived type's constructor, destructor and a GetType that returns the
 * type's own name as text.
 */
#include "tarvex2/Exceptions.h"

namespace TARVEX2::Exceptions {

// what_ is built from description_ and function_, so it relies on both being declared, and so
// initialized, before it. For example, "timeout" from "Device::Open" reads "Device::Open:
// timeout", and with an empty function name it reads "timeout".
IException::IException(const String& description, const String& function)
    : description_(description.str()), function_(function.str()),
      what_(function_.empty() ? description_ : function_ + ": " + description_)
{
}

IException::~IException() = default;

const char* IException::what() const noexcept { return what_.c_str(); }
String IException::GetErrorDescription() const { return String(what_); }
String IException::GetDescription() const { return String(description_); }
String IException::GetFunctionName() const { return String(function_); }
String IException::GetType() const { return "IException"; }

#define TARVEX2_DEFINE_EXCEPTION(Name)                                                              \
    Name::Name(const String& description, const String& function) : IException(description, function) {} \
    Name::~Name() = default;                                                                        \
    String Name::GetType() const { return #Name; }

TARVEX2_DEFINE_EXCEPTION(ErrorException)
TARVEX2_DEFINE_EXCEPTION(NotFoundException)
TARVEX2_DEFINE_EXCEPTION(InvalidArgumentException)
TARVEX2_DEFINE_EXCEPTION(OutOfRangeException)
TARVEX2_DEFINE_EXCEPTION(AccessDeniedException)
TARVEX2_DEFINE_EXCEPTION(NotAvailableException)
TARVEX2_DEFINE_EXCEPTION(NotInitializedException)
TARVEX2_DEFINE_EXCEPTION(ResourceInUseException)
TARVEX2_DEFINE_EXCEPTION(TimeoutException)
TARVEX2_DEFINE_EXCEPTION(LogicalErrorException)
TARVEX2_DEFINE_EXCEPTION(NotImplementedException)
TARVEX2_DEFINE_EXCEPTION(InvalidWorldException)

} // namespace TARVEX2::Exceptions
