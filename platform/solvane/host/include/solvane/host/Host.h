#pragma once

#include <solvane/SolvanePlugin.h>
#include <solvane/host/WriteRefusal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// The platform side that runs a plug-in: it loads the plug-in module, builds elements from a JSON
// model, realizes them, drives their tasks through the stages, reads and writes their attributes
// and follows their events. solvane-host is a thin program over it; tests use it directly.
// Element paths are the model's names joined by "/" ("camera", "camera/Frame", "camera/exposure").
namespace solvane::host {

struct ElementClassInfo {
    std::string name;
    std::string uuid;
    std::string description;
};

struct SkillInfo {
    std::string name;
    std::string uuid;
    std::vector<ElementClassInfo> elementClasses;
};

struct AttributeInfo {
    std::string name;
    std::string uuid;
    model::Attribute::Access access;
    data::DataType dataType;
};

// One line of what changed since the previous poll: a value ("camera.error = ...") or an
// event ("camera event connected x1").
struct Change {
    std::string path;
    std::string name;
    std::string text;
    bool isEvent = false;
};

class Host {
public:
    // Loads the plug-in by explicit path (made absolute; never looked up on the library search
    // path). Raises std::runtime_error when the module cannot be loaded.
    explicit Host(const std::filesystem::path& pluginModule);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // shutdown().
    ~Host();

    // The skills in the platform's registry and their element classes, in registration order.
    static std::vector<SkillInfo> registeredSkills();

    // Builds the model's elements (create, load, children) from a file or a text. Raises
    // utils::json::decoder::Exception with the location for errors of the model or of an
    // element's configuration; the elements built so far stay and are released by shutdown.
    void loadModel(const std::filesystem::path& modelFile);
    void loadModelText(std::string_view json, std::string source = "<model>");

    // Realizes every element, parents before their children.
    void realize();

    // Runs one stage over every task that takes part in it: prepare, run, finish (stages that
    // run once) or a single operational run. Returns the number of stage operations that
    // reported kFailed or raised.
    std::size_t runStartup();
    std::size_t runPreOperational();
    std::size_t runOperational();
    std::size_t runPostOperational();
    std::size_t runShutdown();

    // Runs the operational stage on a timer thread at the shortest period of the tasks (or the
    // given period) until stopTimer.
    void startTimer(std::optional<std::chrono::nanoseconds> period = std::nullopt);
    void stopTimer();

    // Cleans up every element, children before their parents.
    void cleanup();
    // Drops every handle and element (children before their parents), then the skills.
    void releaseModel();
    // Unloads the plug-in module.
    void unload();
    // stopTimer, runPostOperational and runShutdown when pre-operational ran, cleanup,
    // releaseModel, unload. Safe to call more than once.
    void shutdown();

    // Elements, in model order (each parent followed by its children).
    std::vector<std::string> elementPaths() const;
    std::shared_ptr<skill::Element> element(std::string_view path) const; // empty when unknown
    std::vector<AttributeInfo> attributes(std::string_view path) const;
    std::vector<std::string> events(std::string_view path) const;

    // Reads an attribute by name; raises std::out_of_range for an unknown element or attribute
    // and std::system_error for a handle that carries an error.
    data::Value read(std::string_view path, std::string_view attribute) const;
    // The value as text; strings as they are, everything else as data::toText writes it.
    std::string readText(std::string_view path, std::string_view attribute) const;
    // Writes the element's writable "value" attribute (or the named one). A refused write gives a
    // WriteRefusal: the element cannot be written, or what it takes. Raises std::out_of_range for
    // an unknown element or attribute.
    std::error_code write(std::string_view path, const data::Value& value, std::string_view attribute = "value");
    // Parses the text by the attribute's data type ("true"/"false"/"1"/"0", a whole number, a
    // number, the text as is) and writes it as write() does; a text that is none of these is
    // refused with what the element takes, a number beyond its type with kBeyondRange.
    std::error_code writeText(std::string_view path, std::string_view text, std::string_view attribute = "value");
    // How often the element's event has been raised; raises std::out_of_range when unknown.
    std::uint64_t eventCount(std::string_view path, std::string_view event) const;

    // Receives the host's reports: failed stage operations, stage operations that raised.
    // The default writes nothing.
    void setLog(std::function<void(std::string_view line)> log);

    // Every value and event count that changed since the previous call (the first call reports
    // everything).
    std::vector<Change> pollChanges();

    // Waits until the predicate holds or the timeout passes; true when it holds.
    static bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
    bool waitForEventCount(std::string_view path, std::string_view event, std::uint64_t count,
                           std::chrono::milliseconds timeout) const;
    bool waitForText(std::string_view path, std::string_view attribute, std::string_view text,
                     std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace solvane::host
