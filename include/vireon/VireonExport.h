#pragma once

// Symbols of vireon_core are hidden unless marked; only the public API is exported.
#if defined(_WIN32)
#  if defined(VIREON_EXPORTS)
#    define VIREON_API __declspec(dllexport)
#  else
#    define VIREON_API __declspec(dllimport)
#  endif
#else
#  define VIREON_API __attribute__((visibility("default")))
#endif
