// vellmora-tool verify-store run as a real process over a small backup store.
#include "core/jsonutil.h"
#include "tests/app/tool/toolprocess.h"
#include "tests/core/transfer/storefixture.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks verify-store's text and JSON reports and its exit status over a small backup store that
// each test gets fresh. Every run goes through one helper that puts the command and the store's
// root before the test's own arguments. The first test depends on its order: it checks the intact
// store, damages it, then reads the same damage as text and as JSON.
class VerifyStoreCommand : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::writeFile(m_data.filePath(u"language.txt"_s), "it"); }

    ToolRun run(const QStringList& args) const
    {
        return runTool(m_data.path(), QStringList{u"verify-store"_s, u"--root"_s, m_store.root()} + args);
    }

    QTemporaryDir m_data;
    StoreFixture m_store;
};

TEST_F(VerifyStoreCommand, ListsDamageAndFailsOnlyWhenSomethingIsDamaged)
{
    // This file was never verified, so it is listed in both text reports, yet alone it does not
    // make the command fail.
    const QString unverified =
        u"Mai verificato: Pixel/Backup WhatsApp/WhatsApp/2025-03-04 21.07/Databases/msgstore.db.crypt15\n"_s;
    ToolRun r = run({});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out,
        unverified
            + u"Controllati 2 file: 2 integri, 0 cambiati, 0 mancanti. Altri 1 file non sono mai stati verificati.\n"_s);

    QByteArray changed = StoreFixture::A;
    // One byte is replaced in place, so the size stays the same and only the content can give the
    // change away.
    changed[10] = 'z';
    m_store.put(u"DCIM/a.jpg"_s, changed);
    QFile::remove(m_store.phone() + u"/Documents/b.txt"_s);
    r = run({u"--phone"_s, u"Pixel"_s});
    // A missing file is counted apart from the checked ones: here 1 checked, of which 0 intact and
    // 1 changed, plus 1 missing.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        u"Cambiato: Pixel/DCIM/a.jpg\nMancante: Pixel/Documents/b.txt\n"_s + unverified
            + u"Controllati 1 file: 0 integri, 1 cambiati, 1 mancanti. Altri 1 file non sono mai stati verificati.\n"_s);

    r = run({u"--json"_s});
    // The output format does not affect the status; the damage made above is still there.
    EXPECT_EQ(r.status, 1);
    const auto json = Core::parseJson(r.out.toUtf8());
    ASSERT_TRUE(json) << r.out.toStdString();
    EXPECT_EQ((*json)["changed"], 1);
    EXPECT_EQ((*json)["missing"], 1);
    EXPECT_EQ((*json)["files"][0]["problem"], "changed");
}

TEST_F(VerifyStoreCommand, RefusesAnUnknownPhoneAndABadSample)
{
    const struct {
        QStringList args;
        QString error;
    } cases[] = {
        {{u"--phone"_s, u"Nokia"_s}, u"Nessuna cartella del telefono Nokia nel backup."_s},
        {{u"--sample"_s, u"0"_s}, u"Percentuale non valida: 0 (da 1 a 100)."_s},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    }
}

} // namespace
