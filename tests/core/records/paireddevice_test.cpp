/*
 * Checks how PairedDevice is read from JSON and written back. The fingerprint, alias and token
 * must be strings or the record is refused, while the addresses and the pairing time may be
 * missing.
 */
#include "core/records/paireddevice.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::PairedDevice;

TEST(PairedDevice, RoundTripsInKeyOrder)
{
    const char* text = R"({"fingerprint":"AB12","alias":"Pixel di Anna","token":"t0k","ips":["192.168.1.5","10.0.0.2"],)"
                       R"("pairedAt":"2025-03-05T18:04:09.123"})";
    const PairedDevice d = PairedDevice::fromJson(Json::parse(text));
    EXPECT_EQ(d.alias, u"Pixel di Anna"_s);
    EXPECT_EQ(d.ips, (QStringList{u"192.168.1.5"_s, u"10.0.0.2"_s}));
    // Compared as text, so a change in key order fails here even if the values are right.
    EXPECT_EQ(Core::dumpJson(d.toJson()), QByteArray(text));
}

TEST(PairedDevice, MissingOrUnreadableTimeReadsAsNow)
{
    // One millisecond early, so small differences in clock precision cannot make a fresh pairedAt
    // look older than the start of the test.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    // Even a number in pairedAt falls back to the current time instead of throwing, unlike a wrong
    // type in the other fields.
    for (const char* text : {R"({"fingerprint":"F","alias":"A","token":"T"})",
                             R"({"fingerprint":"F","alias":"A","token":"T","pairedAt":"mai"})",
                             R"({"fingerprint":"F","alias":"A","token":"T","pairedAt":7})"}) {
        SCOPED_TRACE(text);
        const PairedDevice d = PairedDevice::fromJson(Json::parse(text));
        EXPECT_GE(d.pairedAt.dateTime(), before);
        EXPECT_TRUE(d.ips.isEmpty());
        EXPECT_TRUE(d.toJson().contains("pairedAt")); // saving writes the time back
    }
}

TEST(PairedDevice, RequiredTextFieldsMakeItUnreadable)
{
    // A null token counts as unreadable too. The ips key may be left out, but when present it must
    // be an array holding strings.
    for (const char* text :
         {R"({"alias":"A","token":"T"})", R"({"fingerprint":"F","alias":"A"})",
          R"({"fingerprint":"F","alias":3,"token":"T"})", R"({"fingerprint":"F","alias":"A","token":null})",
          R"({"fingerprint":"F","alias":"A","token":"T","ips":"1.2.3.4"})",
          R"({"fingerprint":"F","alias":"A","token":"T","ips":[1]})", R"("F")"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(PairedDevice::fromJson(Json::parse(text)), Core::VellmoraError);
    }
}
