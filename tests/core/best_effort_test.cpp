// A step whose failure the library drops on purpose (core/BestEffort.h): it runs, whatever it
// raises stays inside, and a question falls back on its answer only when it raised.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/BestEffort.h"
#include "vireon/ZylException.h"

namespace {

struct StepCase {
    std::string name;
    std::function<void()> raise;  // empty: the step succeeds
};

std::vector<StepCase> Cases() {
    return {
        {"succeeds", {}},
        {"library exception", [] { throw Vireon::NoAccessException("refused"); }},
        {"standard exception", [] { throw std::runtime_error("broken"); }},
        {"anything else", [] { throw 7; }},
    };
}

TEST(BestEffort, RunsTheStepAndDropsWhateverItRaises) {
    for (const StepCase& step : Cases()) {
        SCOPED_TRACE(step.name);
        int ran = 0;
        EXPECT_NO_THROW(BestEffort([&] {
            ++ran;
            if (step.raise) {
                step.raise();
            }
        }));
        EXPECT_EQ(ran, 1);
    }
}

TEST(BestEffort, FallsBackOnlyWhenTheQuestionRaised) {
    for (const StepCase& step : Cases()) {
        SCOPED_TRACE(step.name);
        const std::string answer = BestEffortOr(std::string("fallback"), [&] {
            if (step.raise) {
                step.raise();
            }
            return std::string("answer");
        });
        EXPECT_EQ(answer, step.raise ? "fallback" : "answer");
    }
}

}  // namespace
