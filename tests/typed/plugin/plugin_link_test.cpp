/*
 * Checks through dlopen that the core library exports the listed symbols, and that a separately
 * built module, resolved only against that library, loads and produces the expected report.
 * Library owns one handle for the length of a test. RTLD_NOW makes dlopen fail at once on any
 * unresolved symbol, so a null handle already signals a missing export.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <string>

namespace {

// The destructor closes the handle only if dlopen succeeded, so a failed open leaves nothing to
// release.
struct Library {
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    void* handle;
};

TEST(PluginLink, TheLibraryExportsTheWrapperSettersThePluginCalls) {
    Library core(VIREON_CORE_LIBRARY);
    ASSERT_NE(core.handle, nullptr) << dlerror();
    // Each mangled name must resolve in the core library; a miss reports the symbol itself.
    for (const char* symbol : {"_ZN6Vireon16CTriggerSelector3SetENS_15TriggerSelectorE",
                               "_ZN6Vireon14CTriggerSource3SetENS_13TriggerSourceE",
                               "_ZN6Vireon12CTriggerMode3SetENS_11TriggerModeE",
                               "_ZN6Vireon13CExposureAuto3SetENS_12ExposureAutoE"}) {
        EXPECT_NE(dlsym(core.handle, symbol), nullptr) << symbol;
    }
}

TEST(PluginLink, AModuleUsingOnlyThePluginsNamesLoadsAndSeesTheLibrarysExceptions) {
    Library module(PLUGIN_LIKE_MODULE);
    ASSERT_NE(module.handle, nullptr) << dlerror();
    using Run = std::size_t (*)(char*, std::size_t);
    const auto run = reinterpret_cast<Run>(dlsym(module.handle, "RunPluginCalls"));
    ASSERT_NE(run, nullptr);
    // The run function copies at most size minus one characters and then writes a terminating
    // zero, so std::string(report) below is well formed.
    char report[4096];
    run(report, sizeof report);
    // Every typed call on the never-connected camera must raise NotConnectedException, and the
    // module must catch it as the library's own type. IsReadable answers 0 instead of raising.
    EXPECT_EQ(std::string(report),
              "connected: 0\n"
              "TriggerSelector: NotConnectedException: No device connected!\n"
              "TriggerSource: NotConnectedException: No device connected!\n"
              "TriggerMode: NotConnectedException: No device connected!\n"
              "ExposureAuto: NotConnectedException: No device connected!\n"
              "TriggerDelay: NotConnectedException: No device connected!\n"
              "TriggerSoftware: NotConnectedException: No device connected!\n"
              "ExposureTime: NotConnectedException: No device connected!\n"
              "PixelFormat: NotConnectedException: No device connected!\n"
              "PixelFormat.GetName: NotConnectedException: No device connected!\n"
              "readable: 0\n");
}

}  // namespace
