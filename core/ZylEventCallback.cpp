/*
 * Gives the event callback base its defaulted special members and an EventCallback that does
 * nothing with the event.
 */
#include "vireon/ZylEventCallback.h"

namespace Vireon {

ZylEventCallback::ZylEventCallback() = default;
ZylEventCallback::ZylEventCallback(const ZylEventCallback&) = default;
ZylEventCallback& ZylEventCallback::operator=(const ZylEventCallback&) = default;
ZylEventCallback::~ZylEventCallback() = default;

void ZylEventCallback::EventCallback(const ZylEvent&) {}

}  // namespace Vireon
