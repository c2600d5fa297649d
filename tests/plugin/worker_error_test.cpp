/*
 * Checks that describeCurrentException gives a text for any exception in flight. A
 * NotConnectedException gets its type name as a prefix, while a plain ZylException and a
 * std::runtime_error give their message alone. An int or a type that is not a standard exception
 * gives a fixed fallback text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "plugin/WorkerError.h"
#include "vireon/ZylException.h"

namespace kestrovan = solvane::plugins::kestrovan;

namespace {

// Calls describeCurrentException only inside catch(...), where an exception is active. A callable
// that throws nothing returns a marker text instead.
std::string describe(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return kestrovan::describeCurrentException();
    }
    return "nothing raised";
}

struct NotAStandardException {};

}  // namespace

// Whatever a step of the worker raises becomes the text of its disconnect; nothing escapes.
TEST(WorkerError, EveryExceptionHasAText) {
    EXPECT_EQ(describe([] { throw Vireon::NotConnectedException("No device connected!"); }),
              "NotConnectedException: No device connected!");
    EXPECT_EQ(describe([] { throw Vireon::ZylException("plain"); }), "plain");
    EXPECT_EQ(describe([] { throw std::runtime_error("internal error: Frame data point does not exist"); }),
              "internal error: Frame data point does not exist");
    EXPECT_EQ(describe([] { throw 42; }), "an unknown error occurred");
    EXPECT_EQ(describe([] { throw NotAStandardException{}; }), "an unknown error occurred");
}
