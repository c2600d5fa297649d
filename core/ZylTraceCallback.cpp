/*
 * Gives the trace callback defaulted copy and destruction, and a LogCallback whose body ignores
 * the message it receives.
 */
#include "vireon/ZylTraceCallback.h"

namespace Vireon {

ZylTraceCallback::ZylTraceCallback() = default;
ZylTraceCallback::ZylTraceCallback(const ZylTraceCallback&) = default;
ZylTraceCallback& ZylTraceCallback::operator=(const ZylTraceCallback&) = default;
ZylTraceCallback::~ZylTraceCallback() = default;

void ZylTraceCallback::LogCallback(ZylString) {}

}  // namespace Vireon
