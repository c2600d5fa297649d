#pragma once

#include <filesystem>
#include <string>

namespace solvane::host {

// A plug-in module loaded by explicit path. Unloading runs the module's static destructors,
// which take its skills out of the registry.
class PluginModule {
public:
    // Raises std::runtime_error with the loader's message when the module cannot be loaded.
    explicit PluginModule(const std::filesystem::path& path);
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    ~PluginModule();

    const std::filesystem::path& path() const noexcept { return path_; }
    bool loaded() const noexcept { return handle_ != nullptr; }
    void unload() noexcept;

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
};

} // namespace solvane::host
