/*
 * Checks how FolderChoice is read from JSON and written back: missing lists become empty, while a
 * value of the wrong type throws VellmoraError.
 */
#include "core/records/folderchoice.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::FolderChoice;

TEST(FolderChoice, RoundTripsAndWritesUOnlyWithATime)
{
    const char* withTime = R"({"have":["DCIM/Camera","Documenti"],"custom":["Documenti"],"off":["DCIM/Camera"],)"
                           R"("u":"2025-03-05T18:04:09.123456"})";
    // Compared as text, so the key order is part of what is checked.
    EXPECT_EQ(Core::dumpJson(FolderChoice::fromJson(Json::parse(withTime)).toJson()), QByteArray(withTime));

    // A string that is no date just leaves u unset, and the key is then not written. A number in u
    // throws instead, as tested below.
    const FolderChoice noTime = FolderChoice::fromJson(Json::parse(R"({"have":["A"],"u":"non una data"})"));
    EXPECT_FALSE(noTime.u);
    EXPECT_EQ(Core::dumpJson(noTime.toJson()), QByteArray(R"({"have":["A"],"custom":[],"off":[]})"));
}

TEST(FolderChoice, OffIsASet)
{
    const FolderChoice c = FolderChoice::fromJson(Json::parse(R"({"off":["B","A","B"]})"));
    // Duplicates go but first-seen order stays: B, A, B gives B, A, not a sorted list.
    EXPECT_EQ(c.off, (QStringList{u"B"_s, u"A"_s}));
}

TEST(FolderChoice, WrongTypesMakeItUnreadable)
{
    for (const char* text : {R"({"have":"A"})", R"({"off":[1]})", R"({"u":12})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FolderChoice::fromJson(Json::parse(text)), Core::VellmoraError);
    }
}
