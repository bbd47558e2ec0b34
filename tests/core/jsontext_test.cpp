/*
 * Compares the JSON text appended by Core::JsonText with the library's dump, byte for byte, over
 * strings, number limits, literals and a nested object.
 */
#include "core/jsontext.h"

#include <gtest/gtest.h>

#include <limits>

using Core::Json;

namespace {

TEST(JsonText, WritesEveryValueAsTheLibraryDoes)
{
    const Json values[] = {
        "plain text/with spaces.jpg",
        "",
        "quote \" and backslash \\",
        "tab\tnew line\ncontrol \x01 and delete \x7f",
        "Città 😀",
        std::string("broken \xff\xfe UTF-8"),
        0,
        -42,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        1.5,
        true,
        nullptr,
        Json{{"k\"ey", Json::array({1, "\xc3\xa8", false})}},
    };
    for (const Json& value : values) {
        // Compact output with non-ASCII characters left as they are. The replace handler is needed
        // for the broken UTF-8 value, because dump throws on it by default.
        const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        SCOPED_TRACE(expected);
        // The buffer starts with text in it, so a writer that clears or overwrites its target
        // fails.
        std::string written = "x";
        Core::JsonText::appendValue(written, value);
        EXPECT_EQ(written, "x" + expected);
        if (value.is_string()) {
            std::string key;
            Core::JsonText::appendString(key, value.get_ref<const std::string&>());
            EXPECT_EQ(key, expected);
        }
    }
}

} // namespace
