#pragma once

// The stand-in is built with hidden visibility; every consumer class is exported so that
// its type information (and with it catching exceptions by type) works across libraries.
#define TARVEX2_API __attribute__((visibility("default")))
