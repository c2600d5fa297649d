/*
 * Implements Host over a private Impl that owns the plug-in module, the parsed models, one skill
 * object per skill class and a flat list of element nodes in model order. Loading builds each
 * element, then its synthetic children, then its configured children, so a parent always comes
 * before its descendants. realize() realizes every node, then binds their attributes, events and
 * tasks. The stage runs and the timer thread work over the task bindings under stageMutex.
 * Teardown walks the lists backwards: tasks and handles first, then elements child-first, then
 * skills in reverse creation order.
 */
#include <solvane/host/Host.h>

#include "Durations.h"
#include "Model.h"
#include "PluginModule.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace solvane::host {

namespace {

using utils::json::decoder::Exception;

// One attribute of a realized element with the handles made for it; read or write stays empty when
// the attribute lacks that access. reported, version and text hold what pollChanges last saw, so a
// later poll can skip an unchanged version or an unchanged text.
struct AttributeBinding {
    model::Attribute attribute;
    std::optional<data::ReadHandle> read;
    std::optional<data::WriteHandle> write;
    // what pollChanges reported last
    bool reported = false;
    std::uint64_t version = 0;
    std::string text;
};

// reportedCount is the event's count at the last pollChanges, so the next poll reports only the
// raises since then.
struct EventBinding {
    process::Event::Role role;
    std::shared_ptr<process::Event> event;
    std::uint64_t reportedCount = 0;
};

// A task with the values the host schedules it by, read once at bind time. nextRun starts at the
// clock's epoch and is moved one period past each run; operationalRuns is passed to the
// ExecutionContext of each operational run.
struct TaskBinding {
    std::string path;
    process::Task::Role role;
    std::shared_ptr<process::Task> task;
    process::Stages stages;
    process::Task::Schedule schedule = process::Task::Schedule::kCyclic;
    // Zero or less makes deadlineAfter return now, so such a task is due on every timer tick.
    std::chrono::nanoseconds period{};
    std::chrono::steady_clock::time_point nextRun{};
    std::uint64_t operationalRuns = 0;
};

// One element at its path. A synthetic node is a child its parent made itself while loading; it
// gets no context of its own, and its element comes from the parent's context.
struct ElementNode {
    std::string path;
    const skill::Element::Class* elementClass = nullptr;
    std::shared_ptr<skill::Element> element;
    std::unique_ptr<config::Context> context; // owns the element's synthetic children
    bool synthetic = false;
    std::vector<AttributeBinding> attributes;
    std::vector<EventBinding> events;
};

// The found == nullptr check keeps the first match should more than one class carry the name.
const skill::Element::Class* findElementClass(const skill::Skill::Class& skillClass, std::string_view name)
{
    const skill::Element::Class* found = nullptr;
    skillClass.forEachElementClass([&](const skill::Element::Class& elementClass) {
        if (found == nullptr && elementClass.name() == name) {
            found = &elementClass;
        }
        return false;
    });
    return found;
}

// What an element of the type takes, for a value it did not take.
WriteRefusal takes(const data::DataType& type)
{
    if (type == data::DataType::kBoolean) {
        return WriteRefusal::kTakesBoolean;
    }
    if (type == data::DataType::kInteger) {
        return WriteRefusal::kTakesWholeNumber;
    }
    if (type == data::DataType::kFloatingPoint) {
        return WriteRefusal::kTakesNumber;
    }
    // Types without a refusal of their own, strings included, give kNotWritable.
    return WriteRefusal::kNotWritable;
}

// Hands the value to the handle; its general errors become the host's refusals.
std::error_code deliver(const data::WriteHandle& handle, const data::Value& value)
{
    const std::error_code error = handle.write(value);
    // These compare error_codes, not conditions: only the generic-category codes for
    // invalid_argument and io_error become refusals, e.g. invalid_argument on an integer element
    // gives kTakesWholeNumber. Any other error is returned as the handle gave it.
    if (error == std::make_error_code(std::errc::invalid_argument)) {
        return takes(handle.dataType());
    }
    if (error == std::make_error_code(std::errc::io_error)) {
        return WriteRefusal::kRefusedByElement;
    }
    return error;
}

// A number of the whole text, or the refusal: one that does not parse, or one beyond the type.
template <typename Number>
std::error_code parseNumber(std::string_view text, Number& number, WriteRefusal notANumber)
{
    // from_chars must consume the whole text: "12x" stops early and gives notANumber, as do an
    // empty text, a leading '+' or blanks. A number too large for the type that still spans the
    // text, such as "1e400" for a double, gives kBeyondRange.
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, number);
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        return WriteRefusal::kBeyondRange;
    }
    if (result.ec != std::errc() || result.ptr != end) {
        return notANumber;
    }
    return {};
}

std::string quotedFree(const data::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return data::toText(value);
}

} // namespace

struct Host::Impl {
    explicit Impl(const std::filesystem::path& path) : module(path) {}

    PluginModule module;
    std::function<void(std::string_view)> log;

    std::vector<Model> models;
    std::vector<utils::json::decoder::Document> emptyConfigs; // of elements without "config"
    // One skill object per class, created on first use by skillFor; skillOrder keeps creation
    // order so releaseModel can erase them newest first.
    std::map<const skill::Skill::Class*, std::unique_ptr<skill::Skill>> skills;
    std::vector<const skill::Skill::Class*> skillOrder;
    // Passed to every element, child element and context the host creates.
    skill::ElementFactory factory;
    std::vector<std::unique_ptr<ElementNode>> nodes;
    std::vector<TaskBinding> tasks;
    // The period of the last loaded model that set one; timerPeriod prefers it over the tasks'
    // periods.
    std::optional<std::chrono::nanoseconds> modelPeriod;

    // realized and cleanedUp make realize and cleanup run once per model. The stage flags let
    // shutdown run only the stages owed: preOperationalRan without postOperationalRan means
    // post-operational is still owed, and startupRan means the shutdown stage is.
    bool realized = false;
    bool cleanedUp = false;
    bool startupRan = false;
    bool preOperationalRan = false;
    bool postOperationalRan = false;

    std::mutex stageMutex; // one stage run at a time
    std::mutex pollMutex;

    // The timer thread runs operational ticks until timerStop is set under timerMutex; timerWake
    // cuts its wait short when it is stopped.
    std::thread timer;
    std::mutex timerMutex;
    std::condition_variable timerWake;
    bool timerStop = false;

    void report(const std::string& line) const
    {
        if (log) {
            log(line);
        }
    }

    // Linear search by path. requireNewPath refuses duplicates, so the first match is the only
    // one.
    ElementNode& node(std::string_view path) const
    {
        for (const auto& node : nodes) {
            if (node->path == path) {
                return *node;
            }
        }
        throw std::out_of_range("no element " + quotedName(path));
    }

    // The bindings are made by realize(), so before it every name raises.
    static AttributeBinding& binding(ElementNode& node, std::string_view name)
    {
        for (AttributeBinding& binding : node.attributes) {
            if (binding.attribute.name() == name) {
                return binding;
            }
        }
        throw std::out_of_range("element " + quotedName(node.path) + " has no attribute " + quotedName(name));
    }

    // Creates the skill object the first time a skill config or an element needs its class, and
    // returns the same object after that.
    skill::Skill& skillFor(const skill::Skill::Class& skillClass)
    {
        auto found = skills.find(&skillClass);
        if (found != skills.end()) {
            return *found->second;
        }
        std::unique_ptr<skill::Skill> created = skillClass.createSkill();
        // A class that creates no skill raises before anything is stored, so skills never holds a
        // null pointer.
        if (!created) {
            throw std::runtime_error("skill \"" + std::string(skillClass.name()) + "\" created no skill object");
        }
        skill::Skill& result = *created;
        skills.emplace(&skillClass, std::move(created));
        skillOrder.push_back(&skillClass);
        return result;
    }

    // Stands at the element's place in the model, so that configuration errors name it.
    utils::json::decoder::Object emptyConfigAt(const utils::json::decoder::Location& location)
    {
        emptyConfigs.push_back(utils::json::decoder::Document::emptyObjectAt(location));
        return emptyConfigs.back().root().asObject();
    }

    // Paths name elements for reads and writes: two elements at one path (a configured child named
    // like a synthetic one, a model loaded twice) would make one of them unreachable.
    void requireNewPath(const std::string& path, const utils::json::decoder::Location& location) const
    {
        for (const auto& existing : nodes) {
            if (existing->path == path) {
                // A synthetic child is never declared: say who makes it.
                const std::string parent = path.substr(0, path.rfind('/'));
                throw Exception("element " + quotedName(path) + " exists already" +
                                    (existing->synthetic ? ": element " + quotedName(parent) + " makes it itself"
                                                         : ""),
                                location);
            }
        }
    }

    // Builds one model element and its subtree, appending to nodes in pre-order: the element, its
    // synthetic children, then each configured child's subtree. Top-level elements come from the
    // skill, children from their parent element.
    void build(const ModelElement& description, const skill::Skill::Class& skillClass, ElementNode* parent)
    {
        const skill::Element::Class* elementClass = findElementClass(skillClass, description.className);
        if (elementClass == nullptr) {
            throw Exception("skill " + quotedName(skillClass.name()) + " has no element class " +
                                quotedName(description.className),
                            description.location);
        }
        auto node = std::make_unique<ElementNode>();
        node->path = parent == nullptr ? description.name : parent->path + "/" + description.name;
        // Checked before the element is created, so a duplicate path fails without asking the
        // skill or parent for an element.
        requireNewPath(node->path, description.location);
        node->elementClass = elementClass;
        node->element = parent == nullptr ? skillFor(skillClass).createElement(*elementClass, factory)
                                          : parent->element->createChildElement(*elementClass, factory);
        // A null element means the skill or parent does not make this class at this place in the
        // model.
        if (!node->element) {
            throw Exception(std::string(parent == nullptr ? "skill " + quotedName(skillClass.name())
                                                          : "element " + quotedName(parent->path)) +
                                " does not create elements of class " + quotedName(description.className) +
                                " here",
                            description.location);
        }
        // Collects the synthetic children the element declares while it loads.
        node->context = std::make_unique<config::Context>(factory);
        // The node enters nodes before load, so an element whose load raises is still released by
        // releaseModel; current stays valid as nodes holds unique_ptrs.
        ElementNode& current = *node;
        nodes.push_back(std::move(node));

        // Without "config", the element loads an empty object placed at its own model location, so
        // its configuration errors point at the element.
        current.element->load(description.config ? *description.config : emptyConfigAt(description.location),
                              *current.context);
        // Synthetic children follow their parent directly and take its model location for errors,
        // since the model does not declare them.
        for (const config::Context::SyntheticChild& child : current.context->syntheticChildren()) {
            auto synthetic = std::make_unique<ElementNode>();
            synthetic->path = current.path + "/" + child.name;
            requireNewPath(synthetic->path, description.location);
            synthetic->elementClass = child.elementClass;
            synthetic->element = child.element;
            synthetic->synthetic = true;
            nodes.push_back(std::move(synthetic));
        }
        // Children are built with the skill class of their top-level element.
        for (const ModelElement& child : description.children) {
            build(child, skillClass, &current);
        }
    }

    // An element names its skill, or may leave it out when exactly one skill is registered; with
    // none or several registered, leaving it out raises at the element.
    const skill::Skill::Class& skillClassFor(const ModelElement& element) const
    {
        if (!element.skill.empty()) {
            const skill::Skill::Class* skillClass = skill::registry::find(element.skill);
            if (skillClass == nullptr) {
                throw Exception("no skill " + quotedName(element.skill) + " is registered", element.location);
            }
            return *skillClass;
        }
        const auto classes = skill::registry::skillClasses();
        if (classes.size() != 1) {
            throw Exception("element without \"skill\" while " + std::to_string(classes.size()) +
                                " skills are registered",
                            element.location);
        }
        return *classes.front();
    }

    // Keeps the model in models, loads each skill's configuration, then builds the top-level
    // elements. A later model with a period replaces the earlier one's; if a step raises, what was
    // built stays for shutdown.
    void add(Model model)
    {
        models.push_back(std::move(model));
        const Model& added = models.back();
        if (added.period) {
            modelPeriod = added.period;
        }
        for (const SkillConfig& config : added.skills) {
            const skill::Skill::Class* skillClass = skill::registry::find(config.name);
            if (skillClass == nullptr) {
                throw Exception("no skill " + quotedName(config.name) + " is registered",
                                config.config.location());
            }
            // Each skill config gets its own context, dropped once loadConfig returns.
            config::Context context(factory);
            skillFor(*skillClass).loadConfig(config.config, context);
        }
        for (const ModelElement& element : added.elements) {
            build(element, skillClassFor(element), nullptr);
        }
    }

    // Makes the handles and the event and task bindings of one realized node; events and tasks
    // given as null are skipped. Tasks of all nodes share one list in node order, the order every
    // stage visits them in.
    void bind(ElementNode& node)
    {
        node.element->forEachAttribute([&](const model::Attribute& attribute) {
            AttributeBinding binding;
            binding.attribute = attribute;
            if (attribute.readable()) {
                binding.read = node.element->makeReadHandle(attribute);
            }
            if (attribute.writable()) {
                binding.write = node.element->makeWriteHandle(attribute);
            }
            node.attributes.push_back(std::move(binding));
            return false;
        });
        node.element->forEachEvent([&](const process::Event::Role& role, std::shared_ptr<process::Event> event) {
            if (event) {
                EventBinding binding;
                binding.role = role;
                binding.event = std::move(event);
                node.events.push_back(std::move(binding));
            }
            return false;
        });
        node.element->forEachTask([&](const process::Task::Role& role, std::shared_ptr<process::Task> task) {
            if (task) {
                TaskBinding binding;
                binding.path = node.path;
                binding.role = role;
                // Stages, schedule and period are read once here; later runs go by these values.
                binding.stages = task->stages();
                binding.schedule = task->schedule();
                binding.period = task->timing().period;
                binding.task = std::move(task);
                tasks.push_back(std::move(binding));
            }
            return false;
        });
    }

    using StageCall = process::Task::Status (process::Task::*)(process::ExecutionContext&);

    // Runs each step over every task in the stage before the next step starts: all prepare calls,
    // then all main calls, then all finish calls. A failure or exception is counted and logged,
    // and the remaining tasks and steps still run; e.g. two tasks, one returning kFailed from
    // startup, give 1.
    std::size_t runOnce(process::Stage stage, std::initializer_list<std::pair<const char*, StageCall>> steps)
    {
        std::lock_guard lock(stageMutex);
        std::size_t failures = 0;
        for (const auto& [name, call] : steps) {
            for (TaskBinding& task : tasks) {
                if (!task.stages.contains(stage)) {
                    continue;
                }
                // Stages that run once pass 0 where operational runs pass their run count.
                process::ExecutionContext context(stage, std::chrono::system_clock::now(), 0);
                try {
                    if (((*task.task).*call)(context) == process::Task::Status::kFailed) {
                        ++failures;
                        report(task.path + " task " + task.role.name + ": " + name + " failed");
                    }
                } catch (const std::exception& error) {
                    ++failures;
                    report(task.path + " task " + task.role.name + ": " + name + " raised: " + error.what());
                } catch (...) {
                    ++failures;
                    report(task.path + " task " + task.role.name + ": " + name + " raised an unknown exception");
                }
            }
        }
        return failures;
    }

    // Runs the operational stage of every task that is due (all of them when force is set).
    std::size_t runOperational(bool force)
    {
        std::lock_guard lock(stageMutex);
        std::size_t failures = 0;
        const auto now = std::chrono::steady_clock::now();
        for (TaskBinding& task : tasks) {
            if (!task.stages.contains(process::Stage::kOperational)) {
                continue;
            }
            // A kOnce task runs its operational stage only the first time, forced or not.
            if (task.schedule == process::Task::Schedule::kOnce && task.operationalRuns > 0) {
                continue;
            }
            // The timer passes force false and skips tasks not yet due; Host::runOperational
            // forces every task.
            if (!force && now < task.nextRun) {
                continue;
            }
            // The next due time counts from this tick's now, not from the previous due time, so
            // late ticks do not pile up runs; e.g. a 10 ms period at now T gives T + 10 ms.
            task.nextRun = deadlineAfter(now, task.period);
            process::ExecutionContext context(process::Stage::kOperational, std::chrono::system_clock::now(),
                                              task.operationalRuns++);
            try {
                task.task->operational(context);
            } catch (const std::exception& error) {
                ++failures;
                report(task.path + " task " + task.role.name + ": operational raised: " + error.what());
            } catch (...) {
                ++failures;
                report(task.path + " task " + task.role.name + ": operational raised an unknown exception");
            }
        }
        return failures;
    }

    // The model's period wins; otherwise the shortest positive period among operational tasks, and
    // 100 ms when none has one.
    std::chrono::nanoseconds timerPeriod() const
    {
        if (modelPeriod) {
            return *modelPeriod;
        }
        std::chrono::nanoseconds shortest = std::chrono::milliseconds(100);
        bool any = false;
        for (const TaskBinding& task : tasks) {
            if (task.stages.contains(process::Stage::kOperational) && task.period.count() > 0) {
                // The first period found replaces the 100 ms default rather than being compared
                // with it, so a single 250 ms task gives 250 ms.
                shortest = any ? std::min(shortest, task.period) : task.period;
                any = true;
            }
        }
        return shortest;
    }
};

Host::Host(const std::filesystem::path& pluginModule) : impl_(std::make_unique<Impl>(pluginModule)) {}

Host::~Host()
{
    try {
        shutdown();
    } catch (...) {
        // a destructor must not raise; shutdown reports through the log
    }
}

// Needs no Host instance: it reads the global skill registry.
std::vector<SkillInfo> Host::registeredSkills()
{
    std::vector<SkillInfo> result;
    for (const skill::Skill::Class* skillClass : skill::registry::skillClasses()) {
        SkillInfo info{std::string(skillClass->name()), skillClass->uuid().toString(), {}};
        skillClass->forEachElementClass([&](const skill::Element::Class& elementClass) {
            info.elementClasses.push_back(ElementClassInfo{std::string(elementClass.name()),
                                                           elementClass.uuid().toString(),
                                                           std::string(elementClass.description())});
            return false;
        });
        result.push_back(std::move(info));
    }
    return result;
}

void Host::setLog(std::function<void(std::string_view)> log) { impl_->log = std::move(log); }

// The whole file is parsed before add runs, so a syntax or model error found by parsing leaves the
// host unchanged.
void Host::loadModel(const std::filesystem::path& modelFile)
{
    impl_->add(parseModel(utils::json::decoder::Document::parseFile(modelFile.string())));
}

void Host::loadModelText(std::string_view json, std::string source)
{
    impl_->add(parseModel(utils::json::decoder::Document::parse(json, std::move(source))));
}

// Realizes all nodes in model order before binding any, so handles are made only after every
// element is realized. A second call does nothing until releaseModel resets the flag; elements of
// a model loaded after realize() are neither realized nor bound.
void Host::realize()
{
    if (impl_->realized) {
        return;
    }
    impl_->realized = true;
    for (const auto& node : impl_->nodes) {
        node->element->realize();
    }
    for (const auto& node : impl_->nodes) {
        impl_->bind(*node);
    }
}

std::size_t Host::runStartup()
{
    // Marked before the calls, so shutdown runs the shutdown stage even when startup calls failed.
    impl_->startupRan = true;
    return impl_->runOnce(process::Stage::kStartup, {{"prepareStartup", &process::Task::prepareStartup},
                                                     {"startup", &process::Task::startup},
                                                     {"finishStartup", &process::Task::finishStartup}});
}

std::size_t Host::runPreOperational()
{
    // Clearing postOperationalRan makes shutdown owe a post-operational stage again after each
    // pre-operational run.
    impl_->preOperationalRan = true;
    impl_->postOperationalRan = false;
    return impl_->runOnce(process::Stage::kPreOperational,
                          {{"preparePreOperational", &process::Task::preparePreOperational},
                           {"preOperational", &process::Task::preOperational},
                           {"finishPreOperational", &process::Task::finishPreOperational}});
}

// Forced: every operational task runs now whether due or not, except a kOnce task that already
// ran.
std::size_t Host::runOperational() { return impl_->runOperational(true); }

std::size_t Host::runPostOperational()
{
    impl_->postOperationalRan = true;
    return impl_->runOnce(process::Stage::kPostOperational,
                          {{"preparePostOperational", &process::Task::preparePostOperational},
                           {"postOperational", &process::Task::postOperational},
                           {"finishPostOperational", &process::Task::finishPostOperational}});
}

std::size_t Host::runShutdown()
{
    // Cleared first, so shutdown() does not run this stage a second time.
    impl_->startupRan = false;
    return impl_->runOnce(process::Stage::kShutdown, {{"prepareShutdown", &process::Task::prepareShutdown},
                                                      {"shutdown", &process::Task::shutdown},
                                                      {"finishShutdown", &process::Task::finishShutdown}});
}

void Host::startTimer(std::optional<std::chrono::nanoseconds> period)
{
    // A running timer is kept, and its period is not changed by a second call.
    if (impl_->timer.joinable()) {
        return;
    }
    const std::chrono::nanoseconds tick = period.value_or(impl_->timerPeriod());
    {
        std::lock_guard lock(impl_->timerMutex);
        // Cleared so that a timer stopped earlier can start again.
        impl_->timerStop = false;
    }
    // Each loop runs the due tasks without holding timerMutex, so stopTimer can set timerStop
    // meanwhile, then waits one tick from the end of that run. A tick shorter than a task's period
    // runs that task only when its nextRun is due.
    impl_->timer = std::thread([this, tick] {
        std::unique_lock lock(impl_->timerMutex);
        while (!impl_->timerStop) {
            lock.unlock();
            impl_->runOperational(false);
            lock.lock();
            // The predicate is checked before waiting, so a stop set during the run ends the loop
            // without waiting out a tick.
            impl_->timerWake.wait_until(lock, deadlineAfter(std::chrono::steady_clock::now(), tick),
                                        [this] { return impl_->timerStop; });
        }
    });
}

// Works without a running timer: the flag is set, and there is a join only when a thread exists.
// The flag stays set until the next startTimer.
void Host::stopTimer()
{
    {
        std::lock_guard lock(impl_->timerMutex);
        impl_->timerStop = true;
    }
    impl_->timerWake.notify_all();
    if (impl_->timer.joinable()) {
        impl_->timer.join();
    }
}

// Runs once per realized model; an element's exception is logged and the rest are still cleaned
// up.
void Host::cleanup()
{
    if (!impl_->realized || impl_->cleanedUp) {
        return;
    }
    impl_->cleanedUp = true;
    // Reverse model order: every child before its parent.
    for (auto node = impl_->nodes.rbegin(); node != impl_->nodes.rend(); ++node) {
        try {
            (*node)->element->cleanup();
        } catch (const std::exception& error) {
            impl_->report((*node)->path + ": cleanup raised: " + error.what());
        } catch (...) {
            impl_->report((*node)->path + ": cleanup raised an unknown exception");
        }
    }
}

void Host::releaseModel()
{
    // Stopped first, so no operational tick runs on tasks being dropped; pollMutex then keeps
    // pollChanges from walking nodes while they go.
    stopTimer();
    std::lock_guard lock(impl_->pollMutex);
    // Handles, events and tasks may share ownership of their elements: they go first.
    impl_->tasks.clear();
    for (const auto& node : impl_->nodes) {
        node->attributes.clear();
        node->events.clear();
    }
    // Nodes go from the back, so children, synthetic ones included, are dropped before their
    // parents; each element is reset before its context is cleared.
    while (!impl_->nodes.empty()) {
        std::unique_ptr<ElementNode>& last = impl_->nodes.back();
        last->element.reset();
        if (last->context) {
            last->context->clear();
        }
        impl_->nodes.pop_back();
    }
    // Skills are erased newest first, after every element they created is gone.
    for (auto skillClass = impl_->skillOrder.rbegin(); skillClass != impl_->skillOrder.rend(); ++skillClass) {
        impl_->skills.erase(*skillClass);
    }
    impl_->skillOrder.clear();
    impl_->models.clear();
    impl_->emptyConfigs.clear();
    // Resetting the flags lets a new model be loaded, realized and cleaned up again.
    impl_->realized = false;
    impl_->cleanedUp = false;
}

void Host::unload()
{
    // Elements and skills are dropped before the module they come from is unloaded.
    releaseModel();
    impl_->module.unload();
}

// Runs only the stages owed, then clears their flags, so a second call repeats just the release
// steps, which find nothing left.
void Host::shutdown()
{
    stopTimer();
    if (impl_->preOperationalRan && !impl_->postOperationalRan) {
        runPostOperational();
    }
    impl_->preOperationalRan = false;
    if (impl_->startupRan) {
        runShutdown();
    }
    cleanup();
    releaseModel();
    impl_->module.unload();
}

std::vector<std::string> Host::elementPaths() const
{
    std::vector<std::string> paths;
    for (const auto& node : impl_->nodes) {
        paths.push_back(node->path);
    }
    return paths;
}

// Gives nullptr for an unknown path instead of raising, unlike the other lookups by path.
std::shared_ptr<skill::Element> Host::element(std::string_view path) const
{
    for (const auto& node : impl_->nodes) {
        if (node->path == path) {
            return node->element;
        }
    }
    return nullptr;
}

// Empty before realize(), where the bindings are made.
std::vector<AttributeInfo> Host::attributes(std::string_view path) const
{
    std::vector<AttributeInfo> result;
    for (const AttributeBinding& binding : impl_->node(path).attributes) {
        result.push_back(AttributeInfo{binding.attribute.name(), binding.attribute.uuid().toString(),
                                       binding.attribute.access(), binding.attribute.dataType()});
    }
    return result;
}

std::vector<std::string> Host::events(std::string_view path) const
{
    std::vector<std::string> result;
    for (const EventBinding& binding : impl_->node(path).events) {
        result.push_back(binding.role.name);
    }
    return result;
}

// Refuses before reading: no read handle raises operation_not_permitted, a handle error raises
// with that error's own code.
data::Value Host::read(std::string_view path, std::string_view attribute) const
{
    const AttributeBinding& binding = Impl::binding(impl_->node(path), attribute);
    if (!binding.read) {
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                                "attribute \"" + std::string(attribute) + "\" has no read handle");
    }
    if (binding.read->error()) {
        throw std::system_error(binding.read->error(), "attribute \"" + std::string(attribute) + "\"");
    }
    return binding.read->read();
}

std::string Host::readText(std::string_view path, std::string_view attribute) const
{
    return quotedFree(read(path, attribute));
}

std::error_code Host::write(std::string_view path, const data::Value& value, std::string_view attribute)
{
    const AttributeBinding& binding = Impl::binding(impl_->node(path), attribute);
    // A handle that carries an error counts as not writable, the same answer as no handle.
    if (!binding.write || binding.write->error()) {
        return WriteRefusal::kNotWritable;
    }
    return deliver(*binding.write, value);
}

// Parses by the write handle's type and matches the text exactly, so "TRUE" or " 1" is refused
// with kTakesBoolean, and "1e3" for an integer gives kTakesWholeNumber.
std::error_code Host::writeText(std::string_view path, std::string_view text, std::string_view attribute)
{
    const AttributeBinding& binding = Impl::binding(impl_->node(path), attribute);
    if (!binding.write || binding.write->error()) {
        return WriteRefusal::kNotWritable;
    }
    const data::DataType type = binding.write->dataType();
    data::Value value;
    if (type == data::DataType::kBoolean) {
        if (text == "true" || text == "1") {
            value = true;
        } else if (text == "false" || text == "0") {
            value = false;
        } else {
            return WriteRefusal::kTakesBoolean;
        }
    } else if (type == data::DataType::kInteger) {
        // Parsed as int64 whatever the element's width; kBeyondRange here means beyond int64, and
        // the element decides on its own narrower range.
        std::int64_t number = 0;
        if (const std::error_code refused = parseNumber(text, number, WriteRefusal::kTakesWholeNumber)) {
            return refused;
        }
        value = number;
    } else if (type == data::DataType::kFloatingPoint) {
        double number = 0;
        if (const std::error_code refused = parseNumber(text, number, WriteRefusal::kTakesNumber)) {
            return refused;
        }
        value = number;
    } else if (type == data::DataType::kString) {
        // The text is taken unchanged, empty text included.
        value = std::string(text);
    } else {
        return WriteRefusal::kNotWritable;
    }
    return deliver(*binding.write, value);
}

// Reads the live count, not what pollChanges last reported.
std::uint64_t Host::eventCount(std::string_view path, std::string_view event) const
{
    for (const EventBinding& binding : impl_->node(path).events) {
        if (binding.role.name == event) {
            return binding.event->count();
        }
    }
    throw std::out_of_range("element " + quotedName(path) + " has no event " + quotedName(event));
}

// An attribute is reported when its version moved and its text differs from the last reported
// text, so a write of the same value passes silently. An event reports the raises since the last
// poll, e.g. count 7 after 4 gives "x3". Attributes without a read handle are never reported.
std::vector<Change> Host::pollChanges()
{
    std::lock_guard lock(impl_->pollMutex);
    std::vector<Change> changes;
    for (const auto& node : impl_->nodes) {
        for (AttributeBinding& binding : node->attributes) {
            if (!binding.read) {
                continue;
            }
            const std::uint64_t version = binding.read->version();
            if (binding.reported && version == binding.version) {
                continue;
            }
            std::string text = binding.read->readText();
            // Stored even when the text is unchanged, so the same version is not read again next
            // poll.
            binding.version = version;
            if (!binding.reported || text != binding.text) {
                binding.reported = true;
                binding.text = text;
                changes.push_back(Change{node->path, binding.attribute.name(), std::move(text), false});
            }
        }
        for (EventBinding& binding : node->events) {
            const std::uint64_t count = binding.event->count();
            if (count != binding.reportedCount) {
                changes.push_back(Change{node->path, binding.role.name,
                                         "x" + std::to_string(count - binding.reportedCount), true});
                binding.reportedCount = count;
            }
        }
    }
    return changes;
}

// Polls every 2 ms; once the deadline passes the predicate gets one last check, so a condition
// that came true during the last sleep still counts.
bool Host::waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (predicate()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return predicate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Host::waitForEventCount(std::string_view path, std::string_view event, std::uint64_t count,
                             std::chrono::milliseconds timeout) const
{
    // eventCount raises for an unknown element or event, and the exception leaves the wait.
    return waitUntil([&] { return eventCount(path, event) >= count; }, timeout);
}

bool Host::waitForText(std::string_view path, std::string_view attribute, std::string_view text,
                       std::chrono::milliseconds timeout) const
{
    // Compares the text form: a string as it is, any other value as data::toText writes it.
    return waitUntil([&] { return readText(path, attribute) == text; }, timeout);
}

} // namespace solvane::host
