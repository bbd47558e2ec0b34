#include "core/http/router.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "tests/support/rawtlsclient.h"
#include "tests/support/testidentity.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Http::HttpRequest;
using Core::Http::HttpResponse;
using Core::Http::Router;

namespace {

// Answers which row served the request.
Router::Handler answering(const char* row)
{
    return [row](HttpRequest&, HttpResponse& response) -> QCoro::Task<> {
        Router::json(response, 200, Json{{"row", row}});
        co_return;
    };
}

Router::Handler failing(std::function<void()> fail)
{
    return [fail](HttpRequest&, HttpResponse&) -> QCoro::Task<> {
        fail();
        co_return;
    };
}

Json bodyOf(const std::optional<TestSupport::RawResponse>& r)
{
    return r ? Json::parse(r->body.toStdString(), nullptr, false) : Json();
}

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_router.add("GET", u"/a"_s, answering("get a"));
        m_router.add({}, u"/a"_s, answering("any a"));
        m_router.add("GET", u"/a"_s, answering("second get a"));
        m_router.add("POST", u"/refused"_s, failing([] { throw Core::UserError(409, u"Occupato"_s); }));
        m_router.add("POST", u"/broken"_s, failing([] { throw Core::VellmoraError(u"guasto"_s); }));
        m_router.add("GET", u"/unset"_s, {});
        m_router.setAdmission([this](HttpRequest& request) { m_admitted.append(request.path()); });
        m_router.start(TestSupport::testIdentity().securityContext(), 0);
        m_port = quint16(m_router.port());
        ASSERT_NE(m_port, 0);
    }

    Router m_router;
    quint16 m_port = 0;
    QStringList m_admitted;
};

TEST_F(RouterTest, TheFirstMatchingRowServesAndFailuresBecomeErrorBodies)
{
    const struct {
        const char* method;
        const char* target;
        int status;
        Json body;
    } cases[] = {
        {"GET", "/a", 200, {{"row", "get a"}}},
        {"POST", "/a?x=1", 200, {{"row", "any a"}}},
        {"POST", "/refused", 409, {{"message", "Occupato"}, {"vellmoraMessage", "Occupato"}}},
        {"POST", "/broken", 500, {{"message", "Errore interno"}}},
        {"GET", "/unset", 404, {{"message", "Non trovato"}}},
        {"GET", "/b", 404, {{"message", "Non trovato"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const auto r = TestSupport::httpsRequest(m_port, c.method, c.target,
                                                 c.method == std::string("POST") ? "{}" : "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(bodyOf(r), c.body);
    }
    // Only matched rows are admitted; a path without a row or handler is not.
    EXPECT_EQ(m_admitted, (QStringList{u"/a"_s, u"/a"_s, u"/refused"_s, u"/broken"_s}));
    EXPECT_EQ(m_router.handlersRunning(), 0);
}

TEST_F(RouterTest, AReplacedHandlerServesItsRow)
{
    EXPECT_TRUE(m_router.setHandler(u"/unset"_s, answering("now set")));
    EXPECT_FALSE(m_router.setHandler(u"/none"_s, answering("none")));
    EXPECT_FALSE(m_router.handlerOf(u"/none"_s));
    const auto r = TestSupport::httpsRequest(m_port, "GET", "/unset");
    ASSERT_TRUE(r);
    EXPECT_EQ(bodyOf(r), (Json{{"row", "now set"}}));
}

} // namespace
