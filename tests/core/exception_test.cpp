/*
 * Checks ZylException and its subclasses. The base's description is the message alone, while each
 * subclass gives "<class name>: <message>". Copies and assignments keep their description after
 * the source is gone, and catch clauses match only downwards. Construction and destruction write
 * trace lines in a fixed order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "trace_log.h"
#include "vireon/ZylException.h"

using namespace Vireon;

namespace {

template <class E>
std::string DescriptionOf(const char* message) {
    // The description is copied into a std::string before the exception is destroyed.
    E exception(message);
    return exception.GetDescription();
}

// The inner catch matches Caught; any other ZylException falls through to the outer catch, which
// gives false.
template <class Thrown, class Caught>
bool CaughtAs() {
    try {
        try {
            throw Thrown("x");
        } catch (Caught&) {
            return true;
        }
    } catch (ZylException&) {
        return false;
    }
}

}  // namespace

TEST(ZylException, DescriptionIsClassNameAndMessage) {
    EXPECT_EQ(DescriptionOf<ZylException>("plain"), "plain");
    EXPECT_EQ(DescriptionOf<ZylException>(""), "");
    EXPECT_EQ(DescriptionOf<NotConnectedException>("No device connected!"),
              "NotConnectedException: No device connected!");
    EXPECT_EQ(DescriptionOf<NoAccessException>("Device is offline!"),
              "NoAccessException: Device is offline!");
    EXPECT_EQ(DescriptionOf<FeatureAccessException>("f"), "FeatureAccessException: f");
    EXPECT_EQ(DescriptionOf<NoImageBufferException>(""), "NoImageBufferException: ");
    EXPECT_EQ(DescriptionOf<FileAccessException>("f"), "FileAccessException: f");
    EXPECT_EQ(DescriptionOf<InvalidArgumentException>("f"), "InvalidArgumentException: f");
}

TEST(ZylException, CopiesOwnTheirDescription) {
    auto source = std::make_unique<FeatureAccessException>("gone");
    FeatureAccessException copy(*source);
    FeatureAccessException assigned("other");
    assigned = *source;
    source.reset();
    EXPECT_STREQ(copy.GetDescription(), "FeatureAccessException: gone");
    EXPECT_STREQ(assigned.GetDescription(), "FeatureAccessException: gone");
    // Self-assignment must keep the description.
    assigned = assigned;
    EXPECT_STREQ(assigned.GetDescription(), "FeatureAccessException: gone");
}

TEST(ZylException, HierarchyCatchesOnlyDownwards) {
    EXPECT_TRUE((CaughtAs<NotConnectedException, ZylException>()));
    EXPECT_TRUE((CaughtAs<InvalidArgumentException, ZylException>()));
    EXPECT_TRUE((CaughtAs<NoAccessException, NoAccessException>()));
    EXPECT_FALSE((CaughtAs<ZylException, NoAccessException>()));
    EXPECT_FALSE((CaughtAs<NotConnectedException, NoAccessException>()));
    EXPECT_FALSE((CaughtAs<FileAccessException, FeatureAccessException>()));
}

TEST(ZylExceptionTrace, ConstructionAndDestructionLinesInOrder) {
    TraceLog log;
    // The mark leaves out lines traced before it.
    const std::size_t mark = log.Mark();
    { FeatureAccessException e("Node not found"); }
    { InvalidArgumentException e("bad"); }
    // The base constructor's line carries the full description. Destruction runs in reverse order,
    // and the level field differs for InvalidArgumentException's own lines.
    const std::vector<TraceLog::Line> expected = {
        {0,
         "vireon; ; Vireon::ZylException::ZylException; Called with FeatureAccessException: Node not found"},
        {0, "vireon; ; Vireon::FeatureAccessException::FeatureAccessException; Called"},
        {0, "vireon; ; Vireon::FeatureAccessException::~FeatureAccessException; Called"},
        {0, "vireon; ; Vireon::ZylException::~ZylException; Called"},
        {0, "vireon; ; Vireon::ZylException::ZylException; Called with InvalidArgumentException: bad"},
        {1, "vireon; ; Vireon::InvalidArgumentException::InvalidArgumentException; Called"},
        {1, "vireon; ; Vireon::InvalidArgumentException::~InvalidArgumentException; Called"},
        {0, "vireon; ; Vireon::ZylException::~ZylException; Called"},
    };
    EXPECT_EQ(log.LinesSince(mark), expected);
}
