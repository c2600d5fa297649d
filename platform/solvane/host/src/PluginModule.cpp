/*
 * Holds a dlopen handle for a plug-in at its absolute, normalized path and closes it in unload or
 * in the destructor.
 */
#include "PluginModule.h"

#include <dlfcn.h>
#include <stdexcept>

namespace solvane::host {

PluginModule::PluginModule(const std::filesystem::path& path)
    // An absolute path keeps the loader from searching LD_LIBRARY_PATH and the like.
    : path_(std::filesystem::absolute(path).lexically_normal())
{
    // RTLD_NOW resolves all symbols now, so an unresolved one fails here rather than at its first
    // call.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        throw std::runtime_error("cannot load plug-in " + path_.string() + ": " +
                                 (message != nullptr ? message : "unknown error"));
    }
}

PluginModule::~PluginModule() { unload(); }

void PluginModule::unload() noexcept
{
    if (handle_ != nullptr) {
        dlclose(handle_);
        // Nulling the handle makes a second unload, or the destructor after one, a no-op.
        handle_ = nullptr;
    }
}

} // namespace solvane::host
