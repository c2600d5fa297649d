#pragma once

#include <string>

#include "core/lifecycle/CallbackRegistry.h"
#include "vireon/ZylEventCallback.h"

// A camera's plug-and-play callback. The watcher that delivers plug-and-play events is shared by
// every camera and keyed by device id, so the application's callback is kept here, in a registry of
// its own with one slot: its enables, disables and the last drop wait as CallbackRegistry's rule
// says, whoever took it out first (a second disable, a disable racing a replace, the process's end).
// The watcher gets the slot itself filed under the device id; each event it delivers goes on to
// the callback that is in the slot just then.
//
// The slot is its connector's. Once a delivery has looked the callback up it touches nothing of the
// slot, so a callback may let go of its camera's last object from inside its call.
class PnPCallbackSlot final : public Vireon::ZylEventCallback {
public:
    using Ticket = CallbackRegistry<Vireon::ZylEventCallback>::Ticket;

    PnPCallbackSlot() = default;
    PnPCallbackSlot(const PnPCallbackSlot&) = delete;
    PnPCallbackSlot& operator=(const PnPCallbackSlot&) = delete;

    // As CallbackRegistry::Replace, Unfile and AwaitReturn of its one key.
    Ticket Replace(Vireon::ZylEventCallback* callback) { return callbacks.Replace(Key(), callback); }
    Ticket Unfile() { return callbacks.Unfile(Key()); }
    void AwaitReturn(const Ticket& ticket) const { callbacks.AwaitReturn(ticket); }
    bool Filled() const { return callbacks.Has(Key()); }

    // The watcher's delivery.
    void EventCallback(const Vireon::ZylEvent& event) override {
        callbacks.Dispatch(Key(),
                           [&event](Vireon::ZylEventCallback& callback) { callback.EventCallback(event); });
    }

private:
    // The one key; made per call, since deliveries may come while the process's statics go.
    static std::string Key() { return std::string(); }

    CallbackRegistry<Vireon::ZylEventCallback> callbacks;
};
