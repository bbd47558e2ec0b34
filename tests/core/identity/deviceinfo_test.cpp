#include "core/identity/deviceinfo.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Identity::DeviceInfo;

namespace {

TEST(DeviceInfo, MissingAndNullKeysTakeTheDefaults)
{
    for (const char* text : {"{}", R"({"alias":null,"version":null,"deviceModel":null,"deviceType":null,
                                       "fingerprint":null,"port":null,"protocol":null,"download":null})"}) {
        SCOPED_TRACE(text);
        const DeviceInfo d = DeviceInfo::fromJson(Json::parse(text), std::nullopt);
        EXPECT_EQ(d.alias, u"Sconosciuto"_s);
        EXPECT_EQ(d.version, u"1.0"_s);
        EXPECT_FALSE(d.deviceModel);
        EXPECT_EQ(d.deviceType, u"desktop"_s);
        EXPECT_EQ(d.fingerprint, QString());
        EXPECT_EQ(d.port, 53317);
        EXPECT_EQ(d.protocol, u"https"_s);
        EXPECT_FALSE(d.download);
        EXPECT_FALSE(d.address);
    }
}

TEST(DeviceInfo, ReadsEveryKeyAndKeepsTheAddress)
{
    const Json j = Json::parse(R"({"alias":"Pixel","version":"2.1","deviceModel":"Pixel 8","deviceType":"mobile",
        "fingerprint":"AB","port":53317.9,"protocol":"http","download":true})");
    const DeviceInfo d = DeviceInfo::fromJson(j, u"192.168.1.5"_s);
    EXPECT_EQ(d.alias, u"Pixel"_s);
    EXPECT_EQ(d.deviceModel, u"Pixel 8"_s);
    EXPECT_EQ(d.deviceType, u"mobile"_s);
    EXPECT_EQ(d.port, 53317);
    EXPECT_EQ(d.protocol, u"http"_s);
    EXPECT_TRUE(d.download);
    EXPECT_EQ(d.address, u"192.168.1.5"_s);
    // The address never travels; the eight keys keep their order.
    EXPECT_EQ(d.toJson().dump(), R"({"alias":"Pixel","version":"2.1","deviceModel":"Pixel 8","deviceType":"mobile",)"
                                 R"("fingerprint":"AB","port":53317,"protocol":"http","download":true})");
    EXPECT_EQ(DeviceInfo{}.toJson().dump(),
              R"({"alias":"Sconosciuto","version":"1.0","deviceModel":null,)"
              R"("deviceType":"desktop","fingerprint":"","port":53317,"protocol":"https","download":false})");
}

TEST(DeviceInfo, WrongTypesFailTheWholeCall)
{
    const char* cases[] = {
        R"({"alias":5})",
        R"({"version":true})",
        R"({"deviceModel":3})",
        R"({"deviceType":[]})",
        R"({"fingerprint":{}})",
        R"({"port":"53317"})",
        R"({"protocol":1})",
        R"({"download":"true"})",
        R"({"port":1e300})",
        R"([])",
        R"("text")",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DeviceInfo::fromJson(Json::parse(text), std::nullopt), Core::VellmoraError);
    }
}

} // namespace
