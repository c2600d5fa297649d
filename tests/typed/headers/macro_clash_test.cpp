// The test framework first: Xlibint.h's min and max macros would break the standard library.
#include <gtest/gtest.h>

#include <cstdint>

// System headers first, as an application might include them; they define macros named like
// enumeration entries (None, Success, B16, Data16, Data32, R8, R10, R12, the USB speeds).
#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#endif
#if __has_include(<X11/Xlibint.h>)
#include <X11/Xlibint.h>
#endif
#if __has_include(<X11/Xmd.h>)
#include <X11/Xmd.h>
#endif
#if __has_include(<sys/reg.h>)
#include <sys/reg.h>
#endif

// Where those headers are missing, and for the Windows USB speed names, define them here.
#ifndef None
#define None 0L
#endif
#ifndef Success
#define Success 0
#endif
#ifndef B16
#define B16
#endif
#ifndef Data16
#define Data16(dpy, data, len) Data((dpy), (data), (len))
#endif
#ifndef Data32
#define Data32(dpy, data, len) Data((dpy), (data), (len))
#endif
#ifndef R8
#define R8 9
#endif
#ifndef R10
#define R10 7
#endif
#ifndef R12
#define R12 3
#endif
#define LowSpeed 0x01
#define FullSpeed 0x02
#define HighSpeed 0x03
#define SuperSpeed 0x04

#include "vireon/FeatureAccess.h"
#include "vireon/enums/EnumerationFeatures.h"
#include "vireon/enums/Enumerations.h"

// The headers give the macros back as they found them.
#if !defined(None) || !defined(Success) || !defined(B16) || !defined(R8) || !defined(R10) || !defined(R12)
#error "a system macro was not restored"
#endif
#if !defined(LowSpeed) || HighSpeed != 0x03 || R8 != 9
#error "a system macro was not restored"
#endif

namespace {

template <class E> constexpr std::int32_t ValueOf(E e) { return static_cast<std::int32_t>(e); }

TEST(PublicHeaders, EnumerationsNamedLikeSystemMacrosKeepTheirValues) {
    // Function-like macros do not expand without an argument list: these names are usable as is.
    EXPECT_EQ(ValueOf(Vireon::PixelFormat::Data16), 111);
    EXPECT_EQ(ValueOf(Vireon::PixelFormat::Data32), 113);
    EXPECT_EQ(ValueOf(Vireon::TriggerSource::Software), 28);
    EXPECT_EQ(ValueOf(Vireon::PixelFormat::Mono8), 140);
    EXPECT_EQ(sizeof(Vireon::FeatureAccess::PixelFormat), sizeof(Vireon::EnumerationFeature));
}

}  // namespace
