/*
 * Tests the typed feature handles against ScriptedCamera, using its shared log to show what each
 * handle operation does on the camera. ForwardingTable lists each operation with the feature it
 * must look up and the feature operation it must call. The TypedHandles fixture binds one handle
 * of each kind to a feature named after that kind and replays the table, first under normal
 * conditions and then under each fault. Further tests cover the boolean queries, return values and
 * chaining, the absence of caching and null-camera construction. With TwoCameras, they also cover
 * how assignment between handles either copies a value or rebinds the handle.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "typed/scripted_camera.h"
#include "vireon/FeatureAccess.h"

namespace {

using namespace Vireon;
using typedtest::ScriptedCamera;

// Returns the exception's description, which the expectations show as the exception class name, a
// colon and the message.
std::string Description(const ZylException& e) { return e.GetDescription(); }

// One handle of each kind, each on a feature named after its kind.
struct Handles {
    explicit Handles(ScriptedCamera& camera)
        : base(&camera, "Base"), integer(&camera, "Integer"), floating(&camera, "Double"), boolean(&camera, "Bool"),
          text(&camera, "String"), command(&camera, "Command"), enumeration(&camera, "Enumeration"),
          reg(&camera, "Register") {}
    BaseFeature base;
    IntegerFeature integer;
    DoubleFeature floating;
    BoolFeature boolean;
    StringFeature text;
    CommandFeature command;
    EnumerationFeature enumeration;
    RegisterFeature reg;
};

// One row per handle operation: call performs it on a Handles object, and the other three fields
// give the names the log entries must carry.
struct Forwarding {
    const char* operation;                  // the handle's operation
    const char* feature;                    // the feature it must resolve
    const char* featureOperation;           // the Feature operation it must call
    std::function<void(Handles&)> call;
};

// Shared by the register rows. Because it is global, the lambdas, which capture nothing, can pass
// a real buffer. Its four bytes equal the register length the scripted feature reports.
char registerBuffer[4];

// Built once on first use and returned by reference, so every test walks the same rows in the same
// order. The conversion and assignment rows check that those operators reach the same feature
// operation as the named getter or setter.
const std::vector<Forwarding>& ForwardingTable() {
    static const std::vector<Forwarding> table = {
        {"BaseFeature::GetInterface", "Base", "GetInterface", [](Handles& h) { h.base.GetInterface(); }},
        {"BaseFeature::GetToolTip", "Base", "GetToolTip", [](Handles& h) { h.base.GetToolTip(); }},
        {"BaseFeature::GetDescription", "Base", "GetDescription", [](Handles& h) { h.base.GetDescription(); }},
        {"BaseFeature::GetName", "Base", "GetName", [](Handles& h) { h.base.GetName(); }},
        {"BaseFeature::GetDisplayName", "Base", "GetDisplayName", [](Handles& h) { h.base.GetDisplayName(); }},
        {"BaseFeature::GetVisibility", "Base", "GetVisibility", [](Handles& h) { h.base.GetVisibility(); }},
        {"IntegerFeature::Get", "Integer", "GetInt", [](Handles& h) { h.integer.Get(); }},
        {"IntegerFeature::Set", "Integer", "SetInt", [](Handles& h) { h.integer.Set(3); }},
        {"IntegerFeature::GetMin", "Integer", "GetIntMin", [](Handles& h) { h.integer.GetMin(); }},
        {"IntegerFeature::GetMax", "Integer", "GetIntMax", [](Handles& h) { h.integer.GetMax(); }},
        {"IntegerFeature::GetInc", "Integer", "GetIntInc", [](Handles& h) { h.integer.GetInc(); }},
        {"IntegerFeature::GetString", "Integer", "GetString", [](Handles& h) { h.integer.GetString(); }},
        {"IntegerFeature::GetUnit", "Integer", "GetUnit", [](Handles& h) { h.integer.GetUnit(); }},
        {"IntegerFeature::GetRepresentation", "Integer", "GetRepresentation",
         [](Handles& h) { h.integer.GetRepresentation(); }},
        {"IntegerFeature::IsSelector", "Integer", "IsSelector", [](Handles& h) { h.integer.IsSelector(); }},
        {"IntegerFeature::GetSelectedFeatureList", "Integer", "GetSelectedFeatureList",
         [](Handles& h) { h.integer.GetSelectedFeatureList(); }},
        {"IntegerFeature conversion", "Integer", "GetInt", [](Handles& h) { static_cast<void>(std::int64_t(h.integer)); }},
        {"DoubleFeature::Get", "Double", "GetDouble", [](Handles& h) { h.floating.Get(); }},
        {"DoubleFeature::Set", "Double", "SetDouble", [](Handles& h) { h.floating.Set(1.5); }},
        {"DoubleFeature::GetMin", "Double", "GetDoubleMin", [](Handles& h) { h.floating.GetMin(); }},
        {"DoubleFeature::GetMax", "Double", "GetDoubleMax", [](Handles& h) { h.floating.GetMax(); }},
        {"DoubleFeature::GetInc", "Double", "GetDoubleInc", [](Handles& h) { h.floating.GetInc(); }},
        {"DoubleFeature::GetPrecision", "Double", "GetDoublePrecision", [](Handles& h) { h.floating.GetPrecision(); }},
        {"DoubleFeature::GetString", "Double", "GetString", [](Handles& h) { h.floating.GetString(); }},
        {"DoubleFeature::GetUnit", "Double", "GetUnit", [](Handles& h) { h.floating.GetUnit(); }},
        {"DoubleFeature::GetRepresentation", "Double", "GetRepresentation",
         [](Handles& h) { h.floating.GetRepresentation(); }},
        {"DoubleFeature assignment", "Double", "SetDouble", [](Handles& h) { h.floating = 0.25; }},
        {"BoolFeature::Get", "Bool", "GetBool", [](Handles& h) { h.boolean.Get(); }},
        {"BoolFeature::Set", "Bool", "SetBool", [](Handles& h) { h.boolean.Set(false); }},
        {"BoolFeature::GetString", "Bool", "GetString", [](Handles& h) { h.boolean.GetString(); }},
        {"BoolFeature assignment", "Bool", "SetBool", [](Handles& h) { h.boolean = true; }},
        {"StringFeature::GetMaxStringLength", "String", "GetMaxStringLength",
         [](Handles& h) { h.text.GetMaxStringLength(); }},
        {"StringFeature::GetString", "String", "GetString", [](Handles& h) { h.text.GetString(); }},
        {"StringFeature::SetString", "String", "SetString", [](Handles& h) { h.text.SetString("a"); }},
        {"StringFeature assignment", "String", "SetString", [](Handles& h) { h.text = "b"; }},
        {"CommandFeature::Execute", "Command", "Execute", [](Handles& h) { h.command.Execute(); }},
        {"CommandFeature::IsDone", "Command", "IsDone", [](Handles& h) { h.command.IsDone(); }},
        {"CommandFeature::GetString", "Command", "GetString", [](Handles& h) { h.command.GetString(); }},
        {"EnumerationFeature::GetEnumValueList", "Enumeration", "GetEnumValueList",
         [](Handles& h) { h.enumeration.GetEnumValueList(); }},
        {"EnumerationFeature::GetInt", "Enumeration", "GetInt", [](Handles& h) { h.enumeration.GetInt(); }},
        {"EnumerationFeature::SetInt", "Enumeration", "SetInt", [](Handles& h) { h.enumeration.SetInt(2); }},
        {"EnumerationFeature::GetString", "Enumeration", "GetString", [](Handles& h) { h.enumeration.GetString(); }},
        {"EnumerationFeature::SetString", "Enumeration", "SetString",
         [](Handles& h) { h.enumeration.SetString("On"); }},
        {"EnumerationFeature::IsSelector", "Enumeration", "IsSelector", [](Handles& h) { h.enumeration.IsSelector(); }},
        {"EnumerationFeature::GetSelectedFeatureList", "Enumeration", "GetSelectedFeatureList",
         [](Handles& h) { h.enumeration.GetSelectedFeatureList(); }},
        {"RegisterFeature::GetRegisterLength", "Register", "GetRegisterLength",
         [](Handles& h) { h.reg.GetRegisterLength(); }},
        {"RegisterFeature::GetRegisterAddress", "Register", "GetRegisterAddress",
         [](Handles& h) { h.reg.GetRegisterAddress(); }},
        {"RegisterFeature::GetRegister", "Register", "GetRegister",
         [](Handles& h) { h.reg.GetRegister(registerBuffer, sizeof registerBuffer); }},
        {"RegisterFeature::SetRegister", "Register", "SetRegister",
         [](Handles& h) { h.reg.SetRegister(registerBuffer, sizeof registerBuffer); }},
    };
    return table;
}

class TypedHandles : public testing::Test {
protected:
    // Creates every feature that Handles names, then clears the log so each test starts from an
    // empty one.
    TypedHandles() {
        for (const char* name : {"Base", "Integer", "Double", "Bool", "String", "Command", "Enumeration", "Register"})
            camera.Add(name);
        camera.log.clear();
    }
    ScriptedCamera camera;
    // Declared after camera, so the camera exists before the handles are bound to it. Binding
    // makes no camera call.
    Handles handles{camera};
};

// Expects exactly two log entries per operation, the lookup and then the feature call, so a handle
// may neither call HasFeature first nor call the feature twice. For IntegerFeature::Set the log
// must read "GetFeature Integer" and then "Integer.SetInt".
TEST_F(TypedHandles, EveryOperationResolvesItsFeatureAndCallsItsOperation) {
    for (const auto& row : ForwardingTable()) {
        camera.log.clear();
        row.call(handles);
        const std::vector<std::string> expected = {std::string("GetFeature ") + row.feature,
                                                   std::string(row.feature) + "." + row.featureOperation};
        EXPECT_EQ(camera.log, expected) << row.operation;
    }
}

// The camera-wide faults are raised by GetFeature before the feature is reached, and the feature
// fault by Call after the lookup. In every case the description must arrive unchanged, for example
// "FeatureAccessException: GetInt not possible!" for IntegerFeature::Get.
TEST_F(TypedHandles, CameraAndFeatureFailuresPassThroughUnchanged) {
    enum class Fault { NotConnected, Offline, FeatureFails };
    for (const Fault fault : {Fault::NotConnected, Fault::Offline, Fault::FeatureFails}) {
        camera.state = fault == Fault::NotConnected ? ScriptedCamera::State::NotConnected
                       : fault == Fault::Offline    ? ScriptedCamera::State::Offline
                                                    : ScriptedCamera::State::Connected;
        for (const auto& row : ForwardingTable()) {
            // Flags become true only in the last pass, which runs after both camera-wide passes,
            // so those passes see working features.
            camera.At(row.feature).failing = fault == Fault::FeatureFails;
            const std::string expected =
                fault == Fault::NotConnected ? "NotConnectedException: No device connected!"
                : fault == Fault::Offline    ? "NoAccessException: Device is offline!"
                                             : std::string("FeatureAccessException: ") + row.featureOperation + " not possible!";
            // A call that returns normally counts as a failure. Any ZylException is caught, so a
            // wrong exception class shows up as a mismatched description.
            try {
                row.call(handles);
                ADD_FAILURE() << row.operation << " did not raise " << expected;
            } catch (const ZylException& e) {
                EXPECT_EQ(Description(e), expected) << row.operation;
            }
        }
    }
}

// The message comes from ScriptedCamera::GetFeature and passes through the handle unchanged.
TEST_F(TypedHandles, AFeatureTheCameraLacksRaisesTheLookupFailure) {
    IntegerFeature missing(&camera, "Missing");
    try {
        missing.Get();
        FAIL();
    } catch (const FeatureAccessException& e) {
        EXPECT_EQ(Description(e), "FeatureAccessException: Could not get feature 'Missing'!");
    }
}

// Runs IsReadable, IsWritable and IsAvailable through member pointers. Each pass starts from a
// connected camera and a working feature and first checks that the answer follows the feature's
// boolValue. It then checks that each failure turns into false instead of an exception: a missing
// name, a failing feature, and an offline or unconnected camera.
TEST_F(TypedHandles, QueriesAnswerFalseOnAnyFailure) {
    using Query = bool (BaseFeature::*)() const;
    for (const Query query : {&BaseFeature::IsReadable, &BaseFeature::IsWritable, &BaseFeature::IsAvailable}) {
        camera.state = ScriptedCamera::State::Connected;
        camera.At("Integer").failing = false;
        camera.At("Integer").boolValue = true;
        EXPECT_TRUE((handles.integer.*query)());
        camera.At("Integer").boolValue = false;
        EXPECT_FALSE((handles.integer.*query)());

        camera.At("Integer").boolValue = true;
        camera.log.clear();
        // A missing feature must be detected by HasFeature alone; a log holding only that entry
        // shows the handle never calls GetFeature for it.
        EXPECT_FALSE((IntegerFeature(&camera, "Missing").*query)());
        EXPECT_EQ(camera.log, std::vector<std::string>{"HasFeature Missing"}) << "no lookup of a missing feature";

        // From here each fault is added on top of the previous one, and the first lines of the
        // loop undo them for the next query.
        camera.At("Integer").failing = true;
        EXPECT_FALSE((handles.integer.*query)());
        camera.state = ScriptedCamera::State::Offline;
        EXPECT_FALSE((handles.integer.*query)());
        camera.state = ScriptedCamera::State::NotConnected;
        EXPECT_FALSE((handles.integer.*query)());
    }
}

// Setters, assignment and register calls must return the handle they were called on. The list
// getters must return the feature's own list object, as the address comparisons show.
TEST_F(TypedHandles, ResultsAndChainingComeFromTheFeature) {
    camera.At("Integer").intValue = 41;
    EXPECT_EQ(handles.integer.Get(), 41);
    EXPECT_EQ(&handles.integer.Set(5), &handles.integer);
    EXPECT_EQ(&(handles.integer = std::int64_t{6}), &handles.integer);
    EXPECT_EQ(&handles.floating.Set(1.0), &handles.floating);
    EXPECT_EQ(&handles.boolean.Set(true), &handles.boolean);
    EXPECT_EQ(&handles.text.SetString("x"), &handles.text);
    EXPECT_EQ(&handles.command.Execute(), &handles.command);
    EXPECT_EQ(&handles.enumeration.SetInt(1), &handles.enumeration);
    EXPECT_EQ(&handles.enumeration.SetString("y"), &handles.enumeration);
    EXPECT_EQ(&handles.reg.GetRegister(registerBuffer, 4), &handles.reg);
    EXPECT_EQ(&handles.reg.SetRegister(registerBuffer, 4), &handles.reg);
    EXPECT_EQ(&handles.integer.GetSelectedFeatureList(), &camera.At("Integer").list);
    EXPECT_EQ(&handles.enumeration.GetEnumValueList(), &camera.At("Enumeration").list);

    handles.integer = -1;  // a 32-bit int widens with its sign
    EXPECT_EQ(camera.At("Integer").intValue, -1);
    // The text "x" comes from the SetString call above. The later write of "y" goes to the
    // enumeration feature, and both writes pass because no entries are scripted.
    EXPECT_EQ(std::string(handles.text.GetString().c_str()), "x");
    EXPECT_EQ(std::string(ZylString(handles.text).c_str()), "x");
}

// Add swaps in a new feature object under the same name. The handle reads 2 from it, so it must
// look the feature up on every call.
TEST_F(TypedHandles, NothingIsCachedBetweenCalls) {
    camera.At("Integer").intValue = 1;
    EXPECT_EQ(handles.integer.Get(), 1);
    camera.Add("Integer").intValue = 2;  // as after a reconnect: a new feature object
    EXPECT_EQ(handles.integer.Get(), 2);
}

// Covers every handle class, a generated enumeration wrapper and the FeatureAccess table. Each
// must raise NoAccessException at construction, and the index in the failure message tells which
// one accepted the null pointer.
TEST(TypedHandleConstruction, ANullCameraIsRefusedByEveryClass) {
    const std::vector<std::function<void()>> constructions = {
        [] { BaseFeature(nullptr, "F"); },        [] { IntegerFeature(nullptr, "F"); },
        [] { DoubleFeature(nullptr, "F"); },      [] { BoolFeature(nullptr, "F"); },
        [] { StringFeature(nullptr, "F"); },      [] { CommandFeature(nullptr, "F"); },
        [] { EnumerationFeature(nullptr, "F"); }, [] { RegisterFeature(nullptr, "F"); },
        [] { CPixelFormat(nullptr, "PixelFormat"); }, [] { FeatureAccess table(nullptr); },
    };
    for (std::size_t i = 0; i < constructions.size(); ++i) {
        try {
            constructions[i]();
            ADD_FAILURE() << "construction " << i << " accepted a null camera";
        } catch (const NoAccessException& e) {
            EXPECT_EQ(Description(e), "NoAccessException: Invalid camera pointer!") << i;
        }
    }
}

// The camera is unconnected, so any lookup would be logged and would raise; the empty log shows
// that constructing and copying handles, wrappers and tables makes no camera call. Width is added
// only afterwards, and the copy still finds it, because the copy keeps the camera and name and
// resolves them only when used.
TEST(TypedHandleConstruction, ConstructingAndCopyingTouchNoCamera) {
    ScriptedCamera camera;
    camera.state = ScriptedCamera::State::NotConnected;
    IntegerFeature integer(&camera, "Width");
    IntegerFeature copy(integer);
    CPixelFormat wrapper(&camera, "PixelFormat");
    CPixelFormat wrapperCopy(wrapper);
    FeatureAccess table(&camera);
    FeatureAccess tableCopy(table);
    EXPECT_TRUE(camera.log.empty());

    camera.state = ScriptedCamera::State::Connected;
    camera.Add("Width").intValue = 640;
    EXPECT_EQ(copy.Get(), 640) << "a copy reaches the same camera and feature";
}

class TwoCameras : public testing::Test {
protected:
    // Both cameras get the same features, without Base. source then receives values that differ
    // from ScriptedFeature's defaults, so a copied value can be told apart from an untouched one.
    TwoCameras() {
        for (auto* camera : {&target, &source}) {
            for (const char* name : {"Integer", "Double", "Bool", "String", "Enumeration", "Command", "Register"})
                camera->Add(name);
        }
        source.At("Integer").intValue = 11;
        source.At("Double").doubleValue = 0.5;
        source.At("Bool").boolValue = false;
        source.At("String").text = "copied";
        source.At("Enumeration").intValue = 3;
        target.log.clear();
        source.log.clear();
    }
    ScriptedCamera target;
    ScriptedCamera source;
};

// Assigning a handle bound to source reads the source value and writes it through the target's own
// binding, returning the left-hand handle. Afterwards the handle still looks up on target, as the
// first entry of target's log shows.
TEST_F(TwoCameras, ValueHandlesCopyTheValueAndKeepTheirBinding) {
    IntegerFeature integer(&target, "Integer");
    DoubleFeature floating(&target, "Double");
    BoolFeature boolean(&target, "Bool");
    StringFeature text(&target, "String");
    EnumerationFeature enumeration(&target, "Enumeration");
    EXPECT_EQ(&(integer = IntegerFeature(&source, "Integer")), &integer);
    EXPECT_EQ(&(floating = DoubleFeature(&source, "Double")), &floating);
    EXPECT_EQ(&(boolean = BoolFeature(&source, "Bool")), &boolean);
    EXPECT_EQ(&(text = StringFeature(&source, "String")), &text);
    EXPECT_EQ(&(enumeration = EnumerationFeature(&source, "Enumeration")), &enumeration);

    EXPECT_EQ(target.At("Integer").intValue, 11);
    EXPECT_EQ(target.At("Double").doubleValue, 0.5);
    EXPECT_FALSE(target.At("Bool").boolValue);
    EXPECT_EQ(target.At("String").text, "copied");
    EXPECT_EQ(target.At("Enumeration").intValue, 3) << "an enumeration copies its integer value";

    target.log.clear();
    integer.Get();
    EXPECT_EQ(target.log.front(), "GetFeature Integer") << "the handle stays on its own camera";
}

// source is read before target is touched. When that read fails, with the feature failing or the
// camera unconnected, the exception propagates and target's log stays empty.
TEST_F(TwoCameras, AFailingReadWritesNothing) {
    IntegerFeature integer(&target, "Integer");
    source.At("Integer").failing = true;
    EXPECT_THROW(integer = IntegerFeature(&source, "Integer"), FeatureAccessException);
    source.state = ScriptedCamera::State::NotConnected;
    EXPECT_THROW(integer = IntegerFeature(&source, "Integer"), NotConnectedException);
    EXPECT_TRUE(target.log.empty());
}

// Self-assignment takes no shortcut: the value is read and then written back, and each step
// resolves the feature afresh, giving four log entries.
TEST_F(TwoCameras, SelfAssignmentReadsAndWritesBack) {
    IntegerFeature integer(&target, "Integer");
    integer = integer;
    EXPECT_EQ(target.log, (std::vector<std::string>{"GetFeature Integer", "Integer.GetInt", "GetFeature Integer",
                                                     "Integer.SetInt"}));
}

// For BaseFeature, CommandFeature and RegisterFeature, assignment rebinds the handle to the other
// camera and feature name without any camera call. The later calls are logged only on source,
// which shows the new binding is used.
TEST_F(TwoCameras, BindingAssignmentsRebindWithoutTouchingACamera) {
    BaseFeature base(&target, "Integer");
    CommandFeature command(&target, "Command");
    RegisterFeature reg(&target, "Register");
    const BaseFeature& baseResult = (base = BaseFeature(&source, "Integer"));
    const CommandFeature& commandResult = (command = CommandFeature(&source, "Command"));
    const RegisterFeature& regResult = (reg = RegisterFeature(&source, "Register"));
    EXPECT_EQ(&baseResult, &base);
    EXPECT_EQ(&commandResult, &command);
    EXPECT_EQ(&regResult, &reg);
    EXPECT_TRUE(target.log.empty());
    EXPECT_TRUE(source.log.empty());

    base.GetName();
    command.Execute();
    reg.GetRegisterLength();
    EXPECT_EQ(source.log, (std::vector<std::string>{"GetFeature Integer", "Integer.GetName", "GetFeature Command",
                                                     "Command.Execute", "GetFeature Register",
                                                     "Register.GetRegisterLength"}));
    EXPECT_TRUE(target.log.empty());
}

}  // namespace
