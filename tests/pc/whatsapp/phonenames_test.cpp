/*
 * Checks how phone book JSON becomes a map from number keys to names, and which copy is read among
 * dated folders. The first test passes parsed JSON to phoneNames; the second writes folders to
 * disk and lets latestPhoneNames choose.
 */
#include "pc/whatsapp/phonenames.h"

#include "core/errors.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::WhatsApp;

TEST(PhoneNames, KeysNumbersByTheirLastNineDigitsFirstNameWins)
{
    // 0039 335 1112222 and 335 111 2222 both end in 351112222, so the earlier Bruno keeps the key;
    // 12345 is too short to give one.
    const WaArchive::Names names = phoneNames(*Core::parseJson(WaFixtures::phonebookJson()));
    const WaArchive::Names expected{
        {u"331234567"_s, u"Anna dalla rubrica"_s},
        {u"409876543"_s, u"Zio Piero"_s},
        {u"351112222"_s, u"Bruno"_s},
    };
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(phoneNames(Core::Json::object()).isEmpty());
}

TEST(PhoneNames, TakesTheNewestCopyThatHasAnAddressBook)
{
    QTemporaryDir dir;
    const QString copies = dir.filePath(u"Messaggi chiamate rubrica"_s);
    TestSupport::writeFile(copies + u"/2025-03-01 10.00/rubrica.json"_s,
                           R"([{"name": "Vecchio", "phones": ["333 000 0001"]}])");
    TestSupport::writeFile(copies + u"/2025-03-04 10.00/rubrica.json"_s,
                           R"([{"name": "Nuovo", "phones": ["333 000 0001"]}])");
    // This folder has no rubrica.json, so the 4 March copy still answers.
    TestSupport::writeFile(copies + u"/2025-03-05 10.00/sms.json"_s, "[]");
    EXPECT_EQ(latestPhoneNames(copies).value(u"330000001"_s), u"Nuovo"_s);
    EXPECT_TRUE(latestPhoneNames(dir.filePath(u"missing"_s)).isEmpty());

    // A damaged newest address book throws instead of falling back to 4 March.
    TestSupport::writeFile(copies + u"/2025-03-06 10.00/rubrica.json"_s, "{not json");
    EXPECT_THROW(latestPhoneNames(copies), Core::VellmoraError);
    EXPECT_THROW(readPhoneNames(dir.filePath(u"none.json"_s)), Core::VellmoraError);
}
