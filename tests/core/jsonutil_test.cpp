/*
 * Checks that parseJson refuses text nested deeper than MAX_JSON_DEPTH by returning an empty
 * optional, and that the depth scan behind the rule counts the right brackets.
 */
#include "core/jsonutil.h"

#include <gtest/gtest.h>

using Core::MAX_JSON_DEPTH;

namespace {

// Puts depth brackets on each side of the inner text, so nested(2) gives [[1]].
QByteArray nested(int depth, const QByteArray& inside = "1")
{
    return QByteArray(depth, '[') + inside + QByteArray(depth, ']');
}

TEST(JsonUtil, NestingIsBoundedBeforeParsing)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool parses;
    };
    // Brackets inside a string are text, even after an escaped quote: a scan that took \" for the
    // end of the string would count the 500 braces.
    const Case cases[] = {
        {"at the limit", nested(MAX_JSON_DEPTH), true},
        {"one level over", nested(MAX_JSON_DEPTH + 1), false},
        {"70,000 levels inside a member", "{\"x\":" + nested(70'000) + "}", false},
        {"70,000 objects", QByteArray("{\"a\":").repeated(70'000) + "1" + QByteArray(70'000, '}'), false},
        {"unclosed 70,000 levels", QByteArray(70'000, '['), false},
        {"brackets inside strings do not count", "[\"" + QByteArray(500, '[') + "\"]", true},
        {"an escaped quote keeps the string open", "[\"\\\"" + QByteArray(500, '{') + "\"]", true},
        {"closers first do not buy depth", QByteArray(100, ']') + nested(MAX_JSON_DEPTH + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Core::parseJson(c.text).has_value(), c.parses);
    }
}

TEST(JsonUtil, DepthScanCountsArraysAndObjectsAlike)
{
    // The text opens an object, an array, an object and an array: four levels, which is not deeper
    // than 4 but is deeper than 3.
    EXPECT_FALSE(Core::jsonNestsDeeperThan("{\"a\":[{\"b\":[1]}]}", 4));
    EXPECT_TRUE(Core::jsonNestsDeeperThan("{\"a\":[{\"b\":[1]}]}", 3));
    EXPECT_FALSE(Core::jsonNestsDeeperThan("\"{{{{\"", 0));
}

} // namespace
