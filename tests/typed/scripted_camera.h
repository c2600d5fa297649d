/*
 * Provides an in-memory CamBase whose features are ScriptedFeature objects kept by name, so typed
 * handles can be tested without a device. The camera and all its features append to one shared
 * log. The camera writes "GetFeature X" or "HasFeature X" on each lookup, and each feature writes
 * "X.Operation" before it acts, so a test can compare the exact order of lookups and feature
 * calls. Faults are injected in two ways: camera-wide through state, which makes every lookup
 * raise, or per feature through failing, which makes every feature operation raise after it has
 * been logged.
 */
#pragma once

// A camera whose features are scripted in memory: the typed handles reach it through the
// same virtual GetFeature/HasFeature that a real camera offers, and every call is logged.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vireon/CamBase.h"
#include "vireon/Feature.h"
#include "vireon/FeatureList.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace typedtest {

// Every operation first goes through Call, so it is logged and may raise. Getters then answer from
// the scripted fields, and setters store into them and return the feature itself. Min, max and
// increment getters answer the current value, so a forwarded call is recognised by its log entry
// rather than by its result.
class ScriptedFeature : public Vireon::Feature {
public:
    ScriptedFeature(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    std::int64_t intValue = 7;
    double doubleValue = 2.5;
    bool boolValue = true;
    std::string text = "text";
    std::set<std::string> entries;  // the entries SetString accepts; the empty text never
    bool failing = false;           // every operation raises FeatureAccessException
    std::vector<std::string> writtenTexts;

    Vireon::ZylString GetInterface() const override { return Text("GetInterface"); }
    Vireon::ZylString GetToolTip() const override { return Text("GetToolTip"); }
    Vireon::ZylString GetDescription() const override { return Text("GetDescription"); }
    Vireon::ZylString GetName() const override { return Call("GetName"), Vireon::ZylString(name.c_str()); }
    Vireon::ZylString GetDisplayName() const override { return Text("GetDisplayName"); }
    Vireon::ZylString GetVisibility() const override { return Text("GetVisibility"); }
    bool IsReadable() const override { return Call("IsReadable"), boolValue; }
    bool IsWritable() const override { return Call("IsWritable"), boolValue; }
    Vireon::ZylString GetRepresentation() const override { return Text("GetRepresentation"); }
    Vireon::ZylString GetUnit() const override { return Text("GetUnit"); }
    bool IsAvailable() const override { return Call("IsAvailable"), boolValue; }
    const Vireon::FeatureList& GetEnumValueList() const override { return Call("GetEnumValueList"), list; }
    std::int64_t GetInt() const override { return Call("GetInt"), intValue; }
    Feature& SetInt(std::int64_t value) override { return Call("SetInt"), intValue = value, *this; }
    std::int64_t GetIntMin() const override { return Call("GetIntMin"), intValue; }
    std::int64_t GetIntMax() const override { return Call("GetIntMax"), intValue; }
    std::int64_t GetIntInc() const override { return Call("GetIntInc"), intValue; }
    double GetDouble() const override { return Call("GetDouble"), doubleValue; }
    Feature& SetDouble(double value) override { return Call("SetDouble"), doubleValue = value, *this; }
    double GetDoubleMin() const override { return Call("GetDoubleMin"), doubleValue; }
    double GetDoubleMax() const override { return Call("GetDoubleMax"), doubleValue; }
    double GetDoubleInc() const override { return Call("GetDoubleInc"), doubleValue; }
    std::uint64_t GetDoublePrecision() const override { return Call("GetDoublePrecision"), 3; }
    std::int64_t GetMaxStringLength() const override { return Call("GetMaxStringLength"), intValue; }
    Vireon::ZylString GetString() const override { return Text("GetString"); }
    // The value is recorded in writtenTexts before it is checked, so a refused write is still
    // visible there while text keeps its previous value. With entries empty, every non-empty value
    // is accepted.
    Feature& SetString(const Vireon::ZylString& value) override {
        Call("SetString");
        writtenTexts.emplace_back(value.c_str());
        if (writtenTexts.back().empty() || (!entries.empty() && !entries.count(writtenTexts.back()))) {
            throw Vireon::FeatureAccessException(("SetString with " + writtenTexts.back() + " not possible!").c_str());
        }
        text = writtenTexts.back();
        return *this;
    }
    Feature& Execute() override { return Call("Execute"), *this; }
    bool IsDone() const override { return Call("IsDone"), boolValue; }
    bool GetBool() const override { return Call("GetBool"), boolValue; }
    Feature& SetBool(bool value) override { return Call("SetBool"), boolValue = value, *this; }
    bool IsSelector() const override { return Call("IsSelector"), boolValue; }
    Vireon::FeatureList& GetSelectedFeatureList() const override { return Call("GetSelectedFeatureList"), list; }
    std::uint64_t GetRegisterLength() const override { return Call("GetRegisterLength"), 4; }
    std::uint64_t GetRegisterAddress() const override { return Call("GetRegisterAddress"), 0x100; }
    Feature& GetRegister(void*, std::uint64_t) override { return Call("GetRegister"), *this; }
    Feature& SetRegister(void*, std::uint64_t) override { return Call("SetRegister"), *this; }

    // Mutable so the const getters can hand out a non-const reference. GetEnumValueList and
    // GetSelectedFeatureList both return this same object, which lets tests compare addresses.
    mutable Vireon::FeatureList list;

private:
    // Logs before it checks failing, so a failing operation still leaves its entry. The exception
    // text is the operation name followed by " not possible!", for example "GetInt not possible!".
    void Call(const char* operation) const {
        log.push_back(name + "." + operation);
        if (failing) throw Vireon::FeatureAccessException((std::string(operation) + " not possible!").c_str());
    }
    // Returns the scripted text only for GetString; every other text getter answers its own
    // operation name, so GetUnit returns "GetUnit".
    Vireon::ZylString Text(const char* operation) const {
        Call(operation);
        return Vireon::ZylString(operation == std::string("GetString") ? text.c_str() : operation);
    }

    std::string name;
    // Refers to the owning camera's log, so a feature must not outlive the ScriptedCamera that
    // created it.
    std::vector<std::string>& log;
};

class ScriptedCamera : public Vireon::CamBase {
public:
    enum class State { Connected, NotConnected, Offline };

    // Replaces any feature already stored under the name with a new object, so references to the
    // old one dangle. Handles, which look the name up on each call, reach the new one.
    ScriptedFeature& Add(const std::string& name) {
        auto& slot = features[name];
        slot = std::make_unique<ScriptedFeature>(name, log);
        return *slot;
    }

    // std::map::at throws std::out_of_range when no feature has that name.
    ScriptedFeature& At(const std::string& name) { return *features.at(name); }

    // The lookup is logged before the availability check, so even a refused lookup appears in the
    // log. A name missing from the map raises FeatureAccessException naming it.
    Vireon::Feature& GetFeature(const Vireon::ZylString& name) const override {
        log.push_back(std::string("GetFeature ") + name.c_str());
        CheckAvailable();
        const auto found = features.find(name.c_str());
        if (found == features.end()) {
            throw Vireon::FeatureAccessException(
                (std::string("Could not get feature '") + name.c_str() + "'!").c_str());
        }
        return *found->second;
    }

    // Logs and checks availability like GetFeature, but answers false for an unknown name instead
    // of raising.
    bool HasFeature(const Vireon::ZylString& name) const override {
        log.push_back(std::string("HasFeature ") + name.c_str());
        CheckAvailable();
        return features.count(name.c_str()) != 0;
    }

    State state = State::Connected;
    // Mutable because the const lookups append to it.
    mutable std::vector<std::string> log;

private:
    // NotConnected is tested before Offline; Connected passes without effect.
    void CheckAvailable() const {
        if (state == State::NotConnected) throw Vireon::NotConnectedException("No device connected!");
        if (state == State::Offline) throw Vireon::NoAccessException("Device is offline!");
    }

    std::map<std::string, std::unique_ptr<ScriptedFeature>> features;
};

}  // namespace typedtest
