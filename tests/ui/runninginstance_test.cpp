/*
 * Checks how a probe answer, parsed by RunningInstance::fromJson, and the current user's name lead
 * to an InstanceAction, and which texts explain the result. It also checks that takeOverFrom
 * refuses processes it must not stop. Both tests set Italian first, because the language is shared
 * by the whole process and the expected texts are Italian.
 */
#include "pc/ui/runninginstance.h"

#include "core/translations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::RunningInstance;
using Pc::Ui::InstanceAction;

// What the desktop program does with each probe answer; an older instance answers {}.
TEST(RunningInstance, TheAnswerDecidesBetweenShowingTakingOverAndExplaining)
{
    Core::setLanguage(u"it"_s);
    // The current user is "anna". Another owner decides first, whether or not there is a window;
    // otherwise a missing window leads to TakeOver, even when no owner is given. Fields of the
    // wrong type, as in "no" and 7, and an array instead of an object end in ShowIt, the same as
    // an empty answer.
    const struct {
        const char* answer;
        InstanceAction action;
    } cases[] = {
        {R"({})", InstanceAction::ShowIt},
        {R"({"window":true,"owner":"anna","pid":10})", InstanceAction::ShowIt},
        {R"({"window":false,"owner":"anna","pid":10})", InstanceAction::TakeOver},
        {R"({"window":false,"pid":10})", InstanceAction::TakeOver},
        {R"({"window":false,"owner":"bruno","pid":10})", InstanceAction::ExplainOtherUser},
        {R"({"window":true,"owner":"bruno","pid":10})", InstanceAction::ExplainOtherUser},
        {R"({"window":"no","owner":7})", InstanceAction::ShowIt},
        {R"([1,2])", InstanceAction::ShowIt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto running = RunningInstance::fromJson(Core::Json::parse(c.answer));
        EXPECT_EQ(Pc::Ui::actionFor(running, u"anna"_s), c.action);
    }
    const auto other = RunningInstance::fromJson(Core::Json::parse(R"({"window":true,"owner":"bruno","pid":42})"));
    EXPECT_TRUE(Pc::Ui::otherUserText(other).contains(u"per l'utente bruno"_s));
    // The process id from the answer must reach the text, so pid 42 gives "kill 42".
    const auto headless = RunningInstance::fromJson(Core::Json::parse(R"({"window":false,"owner":"anna","pid":42})"));
    EXPECT_TRUE(Pc::Ui::headlessText(headless).contains(u"systemctl --user stop vellmora"_s));
    EXPECT_TRUE(Pc::Ui::headlessText(headless).contains(u"kill 42"_s));
}

// A process that is not this user's program is never asked to stop.
TEST(RunningInstance, OnlyThisUsersVellmoraIsAskedToStop)
{
    Core::setLanguage(u"it"_s);
    // This is the test process itself: a stop signal sent here would hit the test run.
    const auto self = RunningInstance::fromJson(
        Core::Json{{"window", false}, {"owner", "x"}, {"pid", qint64(QCoreApplication::applicationPid())}});
    EXPECT_FALSE(QCoro::waitFor(Pc::Ui::takeOverFrom(self, 1, std::chrono::milliseconds(100))));
    // Process 1 belongs to the system, and no owner is given that could rule it out by name.
    // waitFor runs an event loop until the coroutine ends and hands back its result.
    const auto init = RunningInstance::fromJson(Core::Json{{"window", false}, {"pid", 1}});
    EXPECT_FALSE(QCoro::waitFor(Pc::Ui::takeOverFrom(init, 1, std::chrono::milliseconds(100))));
}
