#pragma once

#include <string>

#include "vireon/ZylException.h"

// The message a FeatureAccessException was made with.
inline std::string MessageOf(const Vireon::FeatureAccessException& e)
{
    const std::string description = e.GetDescription();
    return description.substr(std::string("FeatureAccessException: ").size());
}

// Runs an operation that must fail and returns its message.
template <class Operation>
std::string FailureOf(Operation operation)
{
    try {
        operation();
    } catch (const Vireon::FeatureAccessException& e) {
        return MessageOf(e);
    }
    return "<no failure>";
}
