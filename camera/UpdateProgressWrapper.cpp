/*
 * Forwards each of the three progress reports to the callback in the atomic pointer, loaded once
 * per report, so a SetUpdateCallback during an update takes effect from the next report. A null
 * callback drops the report; an exception from the callback is caught and traced at level 3.
 */
#include "camera/UpdateProgressWrapper.h"

#include <string>

#include "camera/TraceLine.h"
#include "vireon/CamUpdateCallback.h"
#include "vireon/ZylString.h"

namespace {

// An exception of the application's callback never reaches the consumer library: the
// update goes on with its next report. `context` is the report's value as trace text.
template <class Call, class Context>
void Forward(Vireon::CamUpdateCallback* callback, const UpdateProgressWrapper* wrapper, const char* method,
             Context context, Call call) {
    // No callback registered: the report is dropped without a trace.
    if (callback == nullptr) {
        return;
    }
    try {
        call(*callback);
    } catch (...) {
        // context() runs only inside the macro's TraceActive check, so the value is formatted only
        // while tracing.
        VIREON_TRACE(3, context(), method, wrapper, "Catched unhandled exception from event callback!");
    }
}

}  // namespace

void UpdateProgressWrapper::CurrentUpdateStep(TARVEX2::String step) {
    Forward(
        callback.load(), this, "UpdateProgressWrapper::CurrentUpdateStep", [&] { return step.str(); },
        [&](Vireon::CamUpdateCallback& target) { target.CurrentUpdateStep(Vireon::ZylString(step.c_str())); });
}

void UpdateProgressWrapper::UpdateProgress(double progress) {
    Forward(
        callback.load(), this, "UpdateProgressWrapper::UpdateProgress", [&] { return TraceNumber(progress); },
        [&](Vireon::CamUpdateCallback& target) { target.UpdateProgress(progress); });
}

void UpdateProgressWrapper::EstimatedTotalUpdateDuration(std::uint32_t duration) {
    Forward(
        callback.load(), this, "UpdateProgressWrapper::EstimatedTotalUpdateDuration",
        [&] { return std::to_string(duration); },
        [&](Vireon::CamUpdateCallback& target) { target.EstimatedTotalUpdateDuration(duration); });
}

void UpdateProgressWrapper::SetUpdateCallback(const Vireon::CamUpdateCallback* newCallback) {
    // The atomic holds a non-const pointer, so the constness is cast away here.
    callback.store(const_cast<Vireon::CamUpdateCallback*>(newCallback));
}
