/*
 * Tests the string and string-list types: byte-exact comparison, independent copies, find,
 * iterators that keep a list and an index rather than an element, failures raised with fixed
 * descriptions, and the trace lines each call writes. The trace tests build a TraceLog, take a
 * Mark after setup and compare LinesSince(mark) with expected level and text pairs, so only the
 * lines of the calls under test count. DereferenceFailure turns a failing dereference into a
 * string that the iterator tests compare.
 */
#include <gtest/gtest.h>

#include <string>

#include "trace_log.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"
#include "vireon/ZylStringList.h"

using Vireon::NoAccessException;
using Vireon::ZylException;
using Vireon::ZylString;
using Vireon::ZylStringList;

namespace {

// Appends each text in order; an empty initializer list gives an empty list, which the first find
// case uses.
ZylStringList ListOf(std::initializer_list<const char*> texts) {
    ZylStringList list;
    for (const char* text : texts) {
        list.push_back(text);
    }
    return list;
}

// The NoAccessException handler comes before the ZylException one, so an expected description here
// shows that a failing dereference raised some other library exception.
std::string DereferenceFailure(Vireon::ZylStringListIterator it) {
    try {
        *it;
    } catch (NoAccessException&) {
        return "wrong class";
    } catch (ZylException& e) {
        return e.GetDescription();
    }
    return "no failure";
}

}  // namespace

// "Mono8" and "mono8" differ only in case, and "Mono8 " only by a trailing byte; both must compare
// unequal.
TEST(ZylString, ComparesBytesCaseSensitively) {
    const ZylString empty;
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(empty == " ");
    EXPECT_TRUE(empty != " ");

    ZylString mono("Mono8");
    EXPECT_FALSE(mono == "mono8");
    EXPECT_TRUE(mono == ZylString("Mono8"));
    EXPECT_TRUE(mono != ZylString("Mono8 "));
    EXPECT_EQ(mono.length(), 5u);
    // The conversion to const char* must yield the same text as c_str.
    EXPECT_STREQ(static_cast<const char*>(mono), "Mono8");
}

TEST(ZylString, CopiesAreIndependent) {
    ZylString source("RGB8");
    ZylString copy(source);
    ZylString assigned;
    assigned = source;
    // Reassigning the source afterwards must leave the copy-constructed and the copy-assigned
    // string with their old text.
    source = "BayerRG8";
    EXPECT_STREQ(copy.c_str(), "RGB8");
    EXPECT_STREQ(assigned.c_str(), "RGB8");
    // Self-assignment must keep the value.
    assigned = assigned;
    EXPECT_STREQ(assigned.c_str(), "RGB8");
}

TEST(ZylStringList, FindReturnsFirstMatchOrEnd) {
    struct Case {
        std::initializer_list<const char*> list;
        const char* text;
        // When nothing matches this equals the list's size, so the expected iterator ends up at
        // end.
        std::uint64_t expectedSteps;  // steps from begin to the result
    };
    // {"a","b","b"} with "b" expects the first match at 1, not the duplicate at 2; {"ab","a"} with
    // "a" expects 1, so a prefix does not match.
    const Case cases[] = {
        {{}, "a", 0},
        {{"a", "b"}, "c", 2},
        {{"a", "b", "b"}, "b", 1},
        {{"Mono8", "mono8"}, "mono8", 1},
        {{"ab", "a"}, "a", 1},
    };
    for (const Case& c : cases) {
        ZylStringList list = ListOf(c.list);
        Vireon::ZylStringListIterator expected = list.begin();
        // For {"a","b"} and "c", two increments lead from index 0 to index 2, which is end.
        for (std::uint64_t i = 0; i < c.expectedSteps; ++i) {
            ++expected;
        }
        EXPECT_TRUE(list.find(c.text) == expected) << c.text;
        const ZylStringList& constList = list;
        Vireon::ZylStringListConstIterator found = constList.find(c.text);
        // The const overload is checked only for reaching end, which must hold exactly when no
        // element matched.
        EXPECT_EQ(found == constList.end(), c.expectedSteps == list.size()) << c.text;
    }
}

TEST(ZylStringList, IteratorFollowsIndexNotElement) {
    ZylStringList list = ListOf({"a"});
    Vireon::ZylStringListIterator first = list.begin();
    // The list grows to 101 elements; the old iterator still reads "a" and writes through to
    // element 0.
    for (int i = 0; i < 100; ++i) {
        list.push_back("more");  // forces the storage to move
    }
    EXPECT_STREQ((*first).c_str(), "a");
    *first = "changed";
    EXPECT_STREQ(list[0].c_str(), "changed");

    // After clear, index 0 no longer exists, so dereferencing raises a library exception that is
    // not a NoAccessException.
    list.clear();
    EXPECT_EQ(DereferenceFailure(first), "Iterator is not connected to a valid string");
}

TEST(ZylStringList, IteratorStopsAtEndAndFailsThere) {
    ZylStringList list = ListOf({"a", "b"});
    Vireon::ZylStringListIterator it = list.begin();
    // Postfix increment returns the old position at index 0 and moves `it` to index 1.
    Vireon::ZylStringListIterator old = it++;
    EXPECT_STREQ((*old).c_str(), "a");
    EXPECT_STREQ((*it).c_str(), "b");
    // The first increment reaches end at index 2; the second must leave it there, as the equality
    // check below requires.
    ++it;
    ++it;
    EXPECT_TRUE(it == list.end());
    EXPECT_EQ(DereferenceFailure(it), "Iterator is not connected to a valid string");

    // Range-for over a non-const list yields references in order, which join to "ab".
    std::string joined;
    for (ZylString& text : list) {
        joined += text.c_str();
    }
    EXPECT_EQ(joined, "ab");
}

TEST(ZylStringList, DetachedIteratorEqualsAnyBegin) {
    ZylStringList one = ListOf({"x"});
    ZylStringList other = ListOf({"y", "z"});
    // A default-constructed iterator belongs to no list yet equals one.begin(), and the begins of
    // two different lists are equal too.
    Vireon::ZylStringListIterator detached;
    EXPECT_TRUE(detached == one.begin());
    EXPECT_TRUE(one.begin() == other.begin());
    Vireon::ZylStringListIterator second = other.begin();
    ++second;
    // one.end() is index 1 of a one-element list and `second` is index 1 of the other list, so
    // they compare equal.
    EXPECT_FALSE(one.end() != second);  // both at index 1 of different lists
    // Incrementing a detached iterator does not move it: it still equals begin, and dereferencing
    // it fails.
    ++detached;
    EXPECT_TRUE(detached == one.begin());
    EXPECT_EQ(DereferenceFailure(detached), "Iterator is not connected to a valid string");
}

TEST(ZylStringList, CopiesAreIndependent) {
    ZylStringList source = ListOf({"a", "b"});
    ZylStringList copy(source);
    // Growing the copy must not grow the source, and writing to the assigned list's first element
    // must not change the source's.
    copy.push_back("c");
    ZylStringList assigned;
    assigned = source;
    assigned[0] = "z";
    // Self-assignment must keep both elements.
    source = source;
    EXPECT_EQ(source.size(), 2u);
    EXPECT_STREQ(source[0].c_str(), "a");
    EXPECT_EQ(copy.size(), 3u);
}

TEST(ZylStringList, FailedAccessRaisesNoAccessAndChangesNothing) {
    ZylStringList list = ListOf({"a"});
    try {
        list[1];
        FAIL() << "no exception";
    } catch (NoAccessException& e) {
        // The description carries the failing index as text.
        EXPECT_STREQ(e.GetDescription(), "NoAccessException: Could not get string '1'!");
    }
    ZylStringList empty;
    try {
        empty.pop_back();
        FAIL() << "no exception";
    } catch (NoAccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "NoAccessException: Can't pop_back on empty list!");
    }
    // Neither failure changed the list, so one pop_back still removes its single element.
    list.pop_back();
    EXPECT_EQ(list.size(), 0u);
}

// Lists handed out as const references (a camera's chunks and events) are indexed like any other:
// the same string, the same failure and the same trace lines.
TEST(ZylStringList, ConstListIsIndexedLikeAnyOther) {
    TraceLog log;
    ZylStringList list = ListOf({"a", "b"});
    const ZylStringList& constList = list;
    // The mark is taken after the list is built, so the lines written while filling it are
    // excluded.
    const std::size_t mark = log.Mark();
    EXPECT_STREQ(constList[1].c_str(), "b");
    std::string description = "no exception";
    try {
        constList[2];
    } catch (NoAccessException&) {
        description = "raised";
    }
    // Level 2 for the successful index, level 4 for the failing one, then the base exception
    // constructed before the derived one and destroyed after it.
    const std::vector<TraceLog::Line> expected = {
        {2, "vireon; ; Vireon::ZylStringList::operator []; Called with 1"},
        {4, "vireon; ; Vireon::ZylStringList::operator []; Could not get string '2'!"},
        {0,
         "vireon; ; Vireon::ZylException::ZylException; Called with NoAccessException: Could not get string "
         "'2'!"},
        {0, "vireon; ; Vireon::NoAccessException::NoAccessException; Called"},
        {0, "vireon; ; Vireon::NoAccessException::~NoAccessException; Called"},
        {0, "vireon; ; Vireon::ZylException::~ZylException; Called"},
    };
    EXPECT_EQ(log.LinesSince(mark), expected);
    EXPECT_EQ(description, "raised");
    try {
        constList[2];
    } catch (NoAccessException& e) {
        description = e.GetDescription();
    }
    EXPECT_EQ(description, "NoAccessException: Could not get string '2'!");
    // Const and non-const indexing must return the same element.
    EXPECT_EQ(&constList[0], &list[0]);
    EXPECT_EQ(list.size(), 2u);
}

// A failing index writes its level-4 line before the exception's constructor lines and no "Called
// with" line; only the successful list[0] writes one.
TEST(ZylStringListTrace, FailureLineComesBeforeTheExceptionIsMade) {
    TraceLog log;
    ZylStringList list;
    list.push_back("a");
    const std::size_t mark = log.Mark();
    try {
        list[1];
    } catch (NoAccessException&) {
    }
    list[0];
    const std::vector<TraceLog::Line> expected = {
        {4, "vireon; ; Vireon::ZylStringList::operator []; Could not get string '1'!"},
        {0,
         "vireon; ; Vireon::ZylException::ZylException; Called with NoAccessException: Could not get string "
         "'1'!"},
        {0, "vireon; ; Vireon::NoAccessException::NoAccessException; Called"},
        {0, "vireon; ; Vireon::NoAccessException::~NoAccessException; Called"},
        {0, "vireon; ; Vireon::ZylException::~ZylException; Called"},
        {2, "vireon; ; Vireon::ZylStringList::operator []; Called with 0"},
    };
    EXPECT_EQ(log.LinesSince(mark), expected);
}

TEST(ZylStringListTrace, IteratorsTraceTheirLifecycleAndSteps) {
    TraceLog log;
    ZylStringList list;
    list.push_back("a");
    std::size_t mark = log.Mark();
    {
        Vireon::ZylStringListIterator it = list.begin();
        it++;
    }
    const std::string it = "vireon; ; Vireon::ZylStringListIterator::";
    // Lines for begin and the operators are level 1; constructor and destructor lines are level 0.
    const std::vector<TraceLog::Line> expected = {
        {1, "vireon; ; Vireon::ZylStringList::begin; Called"},
        {0, it + "ZylStringListIterator; Called"},   // internal iterator
        {0, it + "ZylStringListIterator; Called"},   // public copy
        {0, it + "~ZylStringListIterator; Called"},  // internal iterator
        {1, it + "operator ++; Called"},             // postfix
        {0, it + "ZylStringListIterator; Called"},   // copy of the old position
        {1, it + "operator ++; Called"},             // prefix step
        {0, it + "~ZylStringListIterator; Called"},  // old position
        {0, it + "~ZylStringListIterator; Called"},  // it
    };
    EXPECT_EQ(log.LinesSince(mark), expected);

    mark = log.Mark();
    const ZylStringList& constList = list;
    (void)(constList.begin() != constList.end());
    const std::string cit = "vireon; ; Vireon::ZylStringListConstIterator::";
    const std::vector<TraceLog::Line> inequality = {
        {1, cit + "operator !=; Called"},
        {1, cit + "operator ==; Called"},
    };
    const std::vector<TraceLog::Line> lines = log.LinesSince(mark);
    // The "!=" then "==" pair only has to appear as a consecutive run; the lines around it are
    // left open.
    EXPECT_NE(std::search(lines.begin(), lines.end(), inequality.begin(), inequality.end()), lines.end());
}
