#pragma once

#include <cstddef>

// Counts what operator new hands out in this program. Linking heap_counter.cpp replaces every
// non-aligned form of the global operator new and delete, so a program that links it holds only
// the code it measures.
namespace heap_counter {

// Bytes asked for and not released yet.
std::size_t inUse();
// The most bytes in use at once since the last restart().
std::size_t peak();
// Bytes asked for since the last restart(), released or not.
std::size_t allocated();
// Starts a new measurement: the peak becomes what is in use now, allocated becomes 0.
void restart();

} // namespace heap_counter
