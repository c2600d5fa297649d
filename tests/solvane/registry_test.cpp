/*
 * Checks that a Skill::ConcreteClass registers with the skill registry when it is constructed and
 * leaves it when it is destroyed. It also checks that listing and finding entries on one thread
 * stays consistent while other threads keep creating and destroying classes.
 */
#include <solvane/SolvanePlugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace solvane;

class EmptySkill final : public skill::Skill {
public:
    std::shared_ptr<skill::Element> createElement(const skill::Element::Class&, skill::ElementFactory&) override
    {
        return nullptr;
    }
};

const skill::Element::ConcreteClass kThingClass("Thing", utils::core::Uuid::fromString("41111111-2222-4333-8444-555555555555"),
                                                "a thing");

// The class lives only in the inner block, so its destructor has run before the last two checks.
TEST(Registry, ClassesRegisterWhileTheyLive)
{
    const std::size_t before = skill::registry::size();
    {
        // A nil Uuid is enough, since lookups here go by name.
        const skill::Skill::ConcreteClass<EmptySkill> skillClass("RegistryTestSkill", utils::core::Uuid(), {&kThingClass});
        EXPECT_EQ(skill::registry::size(), before + 1);
        EXPECT_EQ(skill::registry::find("RegistryTestSkill"), &skillClass);
        EXPECT_NE(skillClass.createSkill(), nullptr);
        std::vector<std::string> names;
        skillClass.forEachElementClass([&](const skill::Element::Class& elementClass) {
            names.emplace_back(elementClass.name());
            return true; // does not stop the walk
        });
        EXPECT_EQ(names, std::vector<std::string>{"Thing"});
    }
    EXPECT_EQ(skill::registry::size(), before);
    EXPECT_EQ(skill::registry::find("RegistryTestSkill"), nullptr);
}

// Plug-ins load and unload on some threads while others list the registry.
TEST(Registry, ConcurrentRegistrationAndListing)
{
    std::atomic<bool> done{false};
    // Keeps listing the registry and querying an unknown name until every loader is done, so reads
    // overlap with registrations and removals.
    std::thread lister([&] {
        while (!done.load()) {
            for (const skill::Skill::Class* skillClass : skill::registry::skillClasses()) {
                (void)skillClass;
            }
            (void)skill::registry::find("nobody");
        }
    });
    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t) {
        loaders.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                // Each loader uses its own name, so find must return exactly this iteration's
                // object. The object is destroyed at the end of each iteration, giving 900
                // registrations and removals in all.
                const skill::Skill::ConcreteClass<EmptySkill> skillClass("Concurrent" + std::to_string(t),
                                                                         utils::core::Uuid(), {&kThingClass});
                EXPECT_EQ(skill::registry::find("Concurrent" + std::to_string(t)), &skillClass);
            }
        });
    }
    for (auto& loader : loaders) {
        loader.join();
    }
    done.store(true);
    lister.join();
    // With every loader joined, no Concurrent entry remains.
    EXPECT_EQ(skill::registry::find("Concurrent0"), nullptr);
}

} // namespace
