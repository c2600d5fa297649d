#pragma once

// The text of the exception being handled, for a trace line or a published failure. Header-only,
// so that the plug-in, which links only the public library, takes the same text.

#include <exception>
#include <string>

#include "vireon/ZylException.h"

// A library exception's description, a standard exception's message, or `unknown` for anything
// else. Call only inside a catch block.
inline std::string CurrentExceptionText(std::string unknown) {
    try {
        throw;
    } catch (const Vireon::ZylException& e) {
        return e.GetDescription();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return unknown;
    }
}
