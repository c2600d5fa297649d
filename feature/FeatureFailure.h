#pragma once

#include <optional>
#include <string>

class FeatureData;

// The one failure path of every Feature operation: builds the message (with the
// node's access mode, interface and description for a bound feature), traces
// each of its lines at level 4 and raises FeatureAccessException. A bound feature
// in a child of fork raises NoAccessException instead (core/lifecycle/ForkGate.h).
class FeatureFailure {
public:
    // True when the feature's camera was set and is gone, disconnected, offline
    // or in update mode: its node may belong to a closed device and must not be touched.
    static bool BindingGone(const FeatureData& data);

    // The node's lines of the message ("\nfeature access mode: ..." and the two after it), as far as
    // the node answers; empty when the binding is gone.
    static std::string NodeLines(const FeatureData& data);

    // nodeLines: NodeLines taken while a write was tried, when they were; else the node is asked now.
    [[noreturn]] static void Raise(const void* feature, const FeatureData& data, const char* operation,
                                   const std::optional<std::string>& nodeLines = std::nullopt);
    [[noreturn]] static void Raise(const void* feature, const FeatureData& data, const char* operation,
                                   const std::string& argument,
                                   const std::optional<std::string>& nodeLines = std::nullopt);

private:
    [[noreturn]] static void RaiseText(const void* feature, const FeatureData& data, const char* operation,
                                       std::string text, const std::optional<std::string>& nodeLines);
};
