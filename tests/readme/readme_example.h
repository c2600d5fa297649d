#pragma once

// One C++ example of the README, as the generated source readme_examples.cpp defines it. This
// header includes nothing, so that the examples compile with what the README names and no more.

namespace Vireon {
class Cam;
}

struct ReadmeExample {
    const char* where;
    void (*run)(Vireon::Cam& cam);
    bool needsCamera;
};

// The examples in README order, kReadmeExampleCount of them.
extern const ReadmeExample kReadmeExamples[];
extern const int kReadmeExampleCount;
