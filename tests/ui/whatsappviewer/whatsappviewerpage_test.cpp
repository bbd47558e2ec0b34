/*
 * Drives a real WhatsApp viewer page over a temporary store of encrypted databases and checks what
 * it shows, what it remembers and what it leaves on disk. A test first lays out version folders
 * and, where wanted, a remembered key, then builds the page, whose callbacks write into the
 * fixture's settings and counters. The page works asynchronously, so an action is followed by a
 * wait on its state before lists, notes or folders are read. Typed keys, decrypted copies and the
 * archive viewed last outlive a page within the process: the fixture clears them before each test,
 * a second page without clearing stands for another visit, and clearing them in between stands for
 * a new run.
 */
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/whatsappviewer/whatsappviewerpage.h"
#include "pc/ui/whatsappviewer/wakeyform.h"
#include "pc/ui/chatthread/bubble.h"
#include "pc/ui/chatthread/chatlistview.h"
#include "pc/whatsapp/decryptedcopies.h"
#include "pc/whatsapp/runkeys.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitestsupport.h"
#include "tests/ui/whatsappviewer/fakesecretstore.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using Pc::Screens::WhatsAppViewerInputs;
using Pc::Ui::WhatsAppViewerPage;

namespace {

// Compared both with the state's error and with the text on the page, so it has to match the
// Italian wording letter for letter.
const QString WRONG_KEY_MESSAGE =
    u"La chiave non è giusta per questo backup, oppure il backup è danneggiato. Controlla le 64 cifre e riprova."_s;

// A backup store with the phones' WhatsApp versions made of real crypt15 files, a private
// temporary folder for the decrypted copies, the settings and a fake secret store.
class WhatsAppViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.filePath(u"store"_s);
        m_temp = m_dir.filePath(u"tmp"_s);
        QDir().mkpath(m_temp);
        // Decrypted copies and their clean-up stay inside this test's folder.
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        // These two come after TMPDIR is set, so that the clean-up acts in this test's folder.
        // Without them, a key or an open archive left by an earlier test in the same process could
        // open this test's versions where the form is expected.
        Pc::WhatsApp::cleanupDecryptedWhatsApp();
        Pc::WhatsApp::forgetRunKeys();
        // The plain databases are made once and stay in the folder, where a test can encrypt one
        // again under another key; the encrypted bytes are kept in memory and copied into each
        // version folder.
        const QString db = m_dir.filePath(u"msgstore.db"_s);
        const QString contacts = m_dir.filePath(u"wa.db"_s);
        WaFixtures::makeMsgstore(db);
        WaFixtures::makeWaDb(contacts);
        m_msgstore = crypt15Of(TestSupport::readFile(db));
        m_waDb = crypt15Of(TestSupport::readFile(contacts));
    }

    // Compresses first and encrypts second, so the viewer has to decrypt and then inflate. The
    // content is not checked here: the tests of unreadable databases pass plain text, which
    // decrypts well and fails when it is read.
    static QByteArray crypt15Of(const QByteArray& plain)
    {
        return WaFixtures::makeCrypt15(WaFixtures::zlibCompress(plain), WaFixtures::rootKey());
    }

    // A version folder of the phone; without msgstore when it is empty.
    void addVersion(const QString& phone, const QString& stamp, const QByteArray& msgstore,
                    const QString& app = u"WhatsApp"_s)
    {
        // Gives for example "store/Pixel 7/Backup WhatsApp/WhatsApp/2025-03-05 14.30". The page
        // takes the label's date and time from the last part: "backup del 05/03/2025 alle 14:30".
        const QDir version(m_root + u'/' + phone + u"/Backup WhatsApp/"_s + app + u'/' + stamp);
        QDir().mkpath(version.filePath(u"Databases"_s));
        QDir().mkpath(version.filePath(u"Backups"_s));
        if (!msgstore.isEmpty())
            TestSupport::writeFile(version.filePath(u"Databases/msgstore.db.crypt15"_s), msgstore);
        // The contacts are encrypted with the fixture's key whatever key the caller used for the
        // messages.
        TestSupport::writeFile(version.filePath(u"Backups/wa.db.crypt15"_s), m_waDb);
        // The phone book belongs to the phone, not to the version, so further versions of the same
        // phone write the same file again.
        const QString book = m_root + u'/' + phone + u"/Messaggi chiamate rubrica/2025-03-01 10.00/rubrica.json"_s;
        QDir().mkpath(QFileInfo(book).path());
        TestSupport::writeFile(book, WaFixtures::phonebookJson());
    }

    // Sets both halves of a remembered key: the secret in the store and, in the settings, the
    // value it is stored under. This is the key that is tied to no phone, while a key typed on the
    // page is saved in waKeysByPhone. To be called before the page is built, as the tests expect
    // it to open without asking.
    void rememberKey()
    {
        m_store->entries.insert(u"fake:saved"_s, WaFixtures::rootKeyText());
        m_settings.waKeyProtected = u"fake:saved"_s;
    }

    // Builds the page with callbacks that capture this fixture, so the page must not outlive it;
    // the tests hold it in a local variable, which is gone before the fixture is. The inputs are
    // filled by position and must keep the order of the struct's fields.
    std::unique_ptr<WhatsAppViewerPage> makePage(const QStringList& phones)
    {
        WhatsAppViewerInputs inputs{m_root,
                                    phones,
                                    [this] { return &m_settings; },
                                    [this](QString phone, QString stored) -> QCoro::Task<> {
                                        // Receives the value that the secret store gave back, not
                                        // the key. The counter goes up after the entry is in, so a
                                        // test that sees the new count finds the entry there.
                                        m_settings.waKeysByPhone.insert(phone, stored);
                                        ++m_saves;
                                        co_return;
                                    },
                                    [this]() -> QCoro::Task<> {
                                        // Forgetting clears the general key and the phones' keys
                                        // in one save, so m_saves rises by one however many keys
                                        // there were.
                                        m_settings.waKeyProtected.reset();
                                        m_settings.waKeysByPhone.clear();
                                        ++m_saves;
                                        co_return;
                                    },
                                    m_store,
                                    {}};
        auto page = std::make_unique<WhatsAppViewerPage>(std::move(inputs), [this] { ++m_backs; });
        page->resize(870, 700); // the home content beside the wide side menu
        page->show();
        // Waits just for the loading to end. Decrypting and reading may still be going on when the
        // page is returned, so the tests wait again with the helpers below.
        EXPECT_TRUE(TestSupport::waitUntil([&page] { return !page->state().loading(); }, UiTest::DEADLINE));
        return page;
    }

    // Success: an archive is open and nothing is in progress. Use this rather than settled() where
    // the chats must be there.
    static bool openAndSettled(WhatsAppViewerPage& page) { return page.state().archive() && settled(page); }

    // One phone with one version, the key remembered, the archive open; null when it did not open.
    std::unique_ptr<WhatsAppViewerPage> openWithRememberedKey()
    {
        // A failed opening is reported as null because ASSERT macros cannot be used in a function
        // that returns a value; the callers check the pointer themselves.
        addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
        rememberKey();
        auto page = makePage({u"Pixel 7"_s});
        if (!TestSupport::waitUntil([&page] { return openAndSettled(*page); }, UiTest::DEADLINE))
            return nullptr;
        return page;
    }

    // Nothing is loading, no progress text is set and no messages are being read. It says nothing
    // about success: a page that shows the key form or an error is settled as well, and so is one
    // that has not yet begun on a request.
    static bool settled(WhatsAppViewerPage& page)
    {
        const auto& s = page.state();
        return !s.loading() && !s.status() && !s.readingMessages();
    }
    static bool waitSettled(WhatsAppViewerPage& page)
    {
        return TestSupport::waitUntil([&page] { return settled(page); }, UiTest::DEADLINE);
    }

    // Read from the model rather than from the screen, so rows scrolled out of sight count too.
    // Names come as the list holds them, such as "Anna Rossi " with its blank at the end.
    static QStringList listedChats(WhatsAppViewerPage& page)
    {
        QStringList names;
        const auto* model = page.chatList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }

    // Sends a real mouse click to the middle of the row, in the viewport's coordinates, so that
    // the selection goes the way a user's does. A missing name gives row -1 and a failure that
    // leaves this helper but not the calling test.
    static void clickChat(WhatsAppViewerPage& page, const QString& name)
    {
        const int row = static_cast<int>(listedChats(page).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect rect = page.chatList()->visualRect(page.chatList()->model()->index(row, 0));
        QTest::mouseClick(page.chatList()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // A hidden note counts as no note, even when its label still holds a text.
    static QString keyNote(WhatsAppViewerPage& page)
    {
        return UiTest::reallyVisible(page.keyNote()) ? page.keyNote()->text() : QString();
    }

    // No file under the test's folder holds the key in the clear.
    bool keyOnDisk() const
    {
        // Looks for two spellings, the key's bytes as hex digits and the typed text without its
        // blanks. Hidden files and subfolders are included, so the settings, the store and the
        // decrypted copies under the test's folder are all searched. True means that the key was
        // found.
        const QByteArray hex = WaFixtures::rootKey().toHex();
        QString typed = WaFixtures::rootKeyText();
        typed.removeIf([](QChar c) { return c.isSpace(); });
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray bytes = TestSupport::readFile(it.next());
            if (bytes.contains(hex) || bytes.contains(typed.toUtf8()))
                return true;
        }
        return false;
    }

    // Replaces whatever the field held and presses the form's button. Malformed text is refused
    // during the click, while a well-formed key is tried in the background, so the callers wait
    // for the outcome.
    static void typeKey(WhatsAppViewerPage& page, const QString& text)
    {
        page.keyForm()->field()->setPlainText(text);
        page.keyForm()->openButton()->click();
    }

    // The decrypted copies that exist now, one folder per copy; tests use their number to tell a
    // reused copy from a new one and to see that none is left behind.
    QStringList decryptFolders() const
    {
        return QDir(m_temp).entryList({u"vellmora_wa_*"_s}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_temp;
    QByteArray m_msgstore;
    QByteArray m_waDb;
    Pc::Settings::PcSettings m_settings;
    // Shared by the pages of a test, so that a secret stored by one page is found by the next, as
    // with a real keyring.
    std::shared_ptr<FakeSecretStore> m_store = std::make_shared<FakeSecretStore>();
    // Counts the calls that save a key and those that forget the keys alike.
    int m_saves = 0;
    int m_backs = 0;
};

} // namespace

// Every version of every phone; the phone's name in the labels only with two phones; a
// version folder without its message database is not listed; without a key the form shows.
TEST_F(WhatsAppViewerTest, ListsVersionsLabelledByPhoneCount)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    // The newest stamp, but without a message database: it appears in neither list of expected
    // labels.
    addVersion(u"Pixel 7"_s, u"2025-03-06 09.00"_s, {});
    addVersion(u"Moto"_s, u"2025-03-04 08.15"_s, m_msgstore, u"WhatsApp Business"_s);
    struct Case {
        QStringList phones;
        QStringList labels;
    };
    // Both cases read the same store. With one phone asked for, the Moto's folder is ignored
    // though it is there; with two, the versions of both are merged with the newest first, so
    // 05/03 comes before 04/03.
    const Case cases[] = {
        {{u"Pixel 7"_s}, {u"WhatsApp · backup del 05/03/2025 alle 14:30"_s}},
        {{u"Pixel 7"_s, u"Moto"_s},
         {u"WhatsApp (Pixel 7) · backup del 05/03/2025 alle 14:30"_s,
          u"WhatsApp Business (Moto) · backup del 04/03/2025 alle 08:15"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phones.join(u", "_s).toStdString());
        auto page = makePage(c.phones);
        ASSERT_TRUE(waitSettled(*page));
        auto* combo = UiTest::findVisible<QComboBox>(page.get());
        ASSERT_TRUE(combo);
        QStringList labels;
        for (int i = 0; i < combo->count(); ++i)
            labels.append(combo->itemText(i));
        EXPECT_EQ(labels, c.labels);
        // No key is remembered, so the page asks for one and offers none to forget.
        EXPECT_TRUE(page->state().needsKey());
        EXPECT_TRUE(UiTest::reallyVisible(page->keyForm()));
        EXPECT_FALSE(UiTest::findByText(page.get(), u"Dimentica la chiave"_s));
    }
}

TEST_F(WhatsAppViewerTest, WithoutVersionsTellsHowToMakeOne)
{
    auto page = makePage({u"Pixel 7"_s});
    const QStringList texts = UiTest::visibleTexts(page.get());
    EXPECT_TRUE(texts.join(u'\n').contains(u"Non c'è ancora un backup di WhatsApp leggibile."_s));
    EXPECT_FALSE(UiTest::findVisible<QComboBox>(page.get()));
    // The button is looked up by its tool tip; the click must reach the callback given to the
    // page, which counts it.
    UiTest::findVisibleWhere<QAbstractButton>(page.get(), [](const QAbstractButton* b) {
        return b->toolTip() == u"Indietro"_s;
    })->click();
    EXPECT_EQ(m_backs, 1);
}

// Text that is no key is refused by the form; a wrong key shows the decryption's message
// and nothing is remembered.
TEST_F(WhatsAppViewerTest, WrongKeyShowsTheMessageAndStoresNothing)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(waitSettled(*page));

    // Eight digits instead of 64: the form itself refuses them, and the count of 0 shows that no
    // decryption was tried.
    typeKey(*page, u"0123 4567"_s);
    EXPECT_TRUE(UiTest::visibleTexts(page.get())
                    .contains(u"La chiave deve avere 64 caratteri (numeri da 0 a 9 e lettere da a a f)."_s));
    EXPECT_EQ(page->state().decryptions(), 0);

    // 64 letters "a" have the form of a key, so they pass the form and fail in the decryption.
    typeKey(*page, QString(64, u'a'));
    // The error is awaited first, because a page that has not begun on the key is settled too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().error() == WRONG_KEY_MESSAGE; }, UiTest::DEADLINE));
    ASSERT_TRUE(waitSettled(*page));
    EXPECT_TRUE(UiTest::reallyVisible(page->keyForm()));
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(WRONG_KEY_MESSAGE));
    // Looks at each place where a key could have ended up: the general setting, the phones'
    // entries, the secret store and the save callback.
    EXPECT_FALSE(m_settings.waKeyProtected);
    EXPECT_TRUE(m_settings.waKeysByPhone.isEmpty());
    EXPECT_TRUE(m_store->entries.isEmpty());
    EXPECT_EQ(m_saves, 0);
}

// The key is remembered without its blanks (dashes stay: they are still accepted), only
// after it decrypted the database; the copy is private to the user.
TEST_F(WhatsAppViewerTest, KeyTypedWithSpacesIsStoredWithoutThem)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(waitSettled(*page));
    // Blanks in front, a line break behind and the blanks within the key text must all disappear
    // before the key is stored.
    typeKey(*page, u"  "_s + WaFixtures::rootKeyText() + u"\n"_s);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page); }, UiTest::DEADLINE));

    QString expected = WaFixtures::rootKeyText();
    expected.remove(u' ');
    ASSERT_TRUE(m_settings.waKeysByPhone.contains(u"Pixel 7"_s));
    // Follows the path back: the phone's entry in the settings holds a stored value, and the
    // secret store gives the key for it.
    EXPECT_EQ(m_store->entries.value(m_settings.waKeysByPhone.value(u"Pixel 7"_s)), expected);
    EXPECT_FALSE(m_settings.waKeyProtected);
    EXPECT_EQ(m_saves, 1);
    EXPECT_TRUE(UiTest::findByText(page.get(), u"Dimentica la chiave"_s));
    EXPECT_TRUE(listedChats(*page).contains(u"Anna Rossi "_s));
    // The form must not keep the key in its field once it has been accepted.
    EXPECT_TRUE(page->keyForm()->field()->toPlainText().isEmpty());
    const QStringList folders = decryptFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_FALSE(TestSupport::othersCanAccess(QDir(m_temp).filePath(folders.first())));
}

// Without a secret service the form says the key will not outlive the program; once typed
// it opens every version and every visit of this run, is never saved, and can be forgotten.
TEST_F(WhatsAppViewerTest, WithoutSecretServiceTheKeyLastsForTheRun)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    addVersion(u"Pixel 7"_s, u"2025-03-06 09.00"_s, m_msgstore);
    // Set before the page is built, as the page asks the store whether it is available. From here
    // on protect() answers with nothing.
    m_store->present = false;
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(waitSettled(*page));
    // Awaited on its own, because settled() does not cover the question put to the secret store.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().keyStoreMissing(); }, UiTest::DEADLINE));
    UiTest::settle();
    const QString formText = UiTest::visibleTexts(page->keyForm()).join(u'\n');
    EXPECT_TRUE(formText.contains(u"non verrà ricordata dopo la chiusura"_s)) << formText.toStdString();
    // The usual promise must have been replaced by the warning, not merely joined by it.
    EXPECT_FALSE(formText.contains(u"Viene ricordata su questo PC"_s));

    typeKey(*page, WaFixtures::rootKeyText());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page); }, UiTest::DEADLINE));
    EXPECT_FALSE(listedChats(*page).isEmpty());
    EXPECT_EQ(
        keyNote(*page),
        u"Chiave tenuta solo in memoria finché Vellmora+ resta aperto: su questo PC non c'è un portachiavi del sistema."_s);
    EXPECT_TRUE(UiTest::findByText(page.get(), u"Dimentica la chiave"_s));

    // The other version and a new visit open with the key of this run.
    emit UiTest::findVisible<QComboBox>(page.get())->activated(1);
    // The index is part of the condition because the version shown before is still open and
    // settled until the switch begins. Index 0 is the newer version of 06/03, index 1 that of
    // 05/03.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().openIndex() == 1 && openAndSettled(*page); },
                                       UiTest::DEADLINE));
    // The first page is destroyed before the second is built, so the second can rely just on what
    // is kept for the run.
    page.reset();
    auto again = makePage({u"Pixel 7"_s});
    // Ends at either outcome, so a page that asks for the key fails the next check at once instead
    // of using up the whole deadline.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return openAndSettled(*again) || again->state().needsKey(); }, UiTest::DEADLINE));
    EXPECT_FALSE(again->state().needsKey());
    // The key served two versions and two visits, yet nothing may have reached the settings, the
    // save callback or any file of the test's folder.
    EXPECT_FALSE(m_settings.waKeyProtected);
    EXPECT_TRUE(m_settings.waKeysByPhone.isEmpty());
    EXPECT_EQ(m_saves, 0);
    EXPECT_FALSE(keyOnDisk());

    // Forgetting drops the key of the run and the copies: the form asks again.
    UiTest::findByText(again.get(), u"Dimentica la chiave"_s)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return again->state().needsKey() && settled(*again); }, UiTest::DEADLINE));
    EXPECT_TRUE(decryptFolders().isEmpty());
    EXPECT_FALSE(UiTest::findByText(again.get(), u"Dimentica la chiave"_s));
}

// A household's two phones have two keys: each is remembered for its own phone, so that a
// later run opens both without asking; "Dimentica la chiave" drops both.
TEST_F(WhatsAppViewerTest, EachPhoneRemembersItsOwnKey)
{
    // 32 equal bytes give a text of 64 hex digits, "5a5a...", without blanks, so it is expected in
    // the secret store exactly as typed.
    const QByteArray motoKey(32, '\x5a');
    const QString motoKeyText = QString::fromLatin1(motoKey.toHex());
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    // The same messages under the Moto's key. The contacts in this folder stay under the fixture's
    // key, which the Moto's cannot decrypt, so the test also relies on the archive opening without
    // them.
    addVersion(u"Moto"_s, u"2025-03-06 09.00"_s,
               WaFixtures::makeCrypt15(WaFixtures::zlibCompress(TestSupport::readFile(m_dir.filePath(u"msgstore.db"_s))),
                                       motoKey));
    auto page = makePage({u"Pixel 7"_s, u"Moto"_s});
    ASSERT_TRUE(waitSettled(*page));
    ASSERT_EQ(page->state().openVersion()->phone, u"Moto"_s); // the newest
    ASSERT_TRUE(page->state().needsKey());
    typeKey(*page, motoKeyText);
    // Waits for the save as well, since the chats may show before the key has been stored.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page) && m_saves == 1; }, UiTest::DEADLINE));

    // The other phone's key is not this one's: its form asks, without a wrong-key error.
    emit UiTest::findVisible<QComboBox>(page.get())->activated(1);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return page->state().openIndex() == 1 && settled(*page); }, UiTest::DEADLINE));
    // A phone without a key of its own leads to the form with no error: the Moto's key must not be
    // reported as a wrong one for the Pixel.
    EXPECT_TRUE(page->state().needsKey());
    EXPECT_FALSE(page->state().error());
    typeKey(*page, WaFixtures::rootKeyText());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page) && m_saves == 2; }, UiTest::DEADLINE));
    ASSERT_EQ(m_settings.waKeysByPhone.keys(), (QStringList{u"Moto"_s, u"Pixel 7"_s}));
    EXPECT_EQ(m_store->entries.value(m_settings.waKeysByPhone.value(u"Moto"_s)), motoKeyText);
    EXPECT_EQ(m_store->entries.value(m_settings.waKeysByPhone.value(u"Pixel 7"_s)),
              QString(WaFixtures::rootKeyText()).remove(u' '));
    EXPECT_FALSE(m_settings.waKeyProtected);
    EXPECT_TRUE(m_settings.toJson().contains("waKeysByPhone"));

    // A new run: nothing of this one is kept in memory; both phones open with their own key.
    page.reset();
    // Together these imitate a restart: the copies and the keys in memory go, while the settings
    // and the secret store remain. Without them the second page could open from memory and would
    // not show that the saved keys work.
    Pc::WhatsApp::cleanupDecryptedWhatsApp();
    Pc::WhatsApp::forgetRunKeys();
    auto again = makePage({u"Pixel 7"_s, u"Moto"_s});
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return openAndSettled(*again) || again->state().needsKey(); }, UiTest::DEADLINE));
    EXPECT_FALSE(again->state().needsKey());
    // The signal is sent by hand because a QComboBox emits activated() on a user's choice, not
    // when its index is set by code.
    emit UiTest::findVisible<QComboBox>(again.get())->activated(1);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return again->state().openIndex() == 1 && (openAndSettled(*again) || again->state().needsKey()); },
        UiTest::DEADLINE));
    EXPECT_FALSE(again->state().needsKey());
    EXPECT_FALSE(listedChats(*again).isEmpty());

    UiTest::findByText(again.get(), u"Dimentica la chiave"_s)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return again->state().needsKey() && settled(*again); }, UiTest::DEADLINE));
    // Both the settings and the secret store must be empty, with one call to forget() for each of
    // the two phones.
    EXPECT_TRUE(m_settings.waKeysByPhone.isEmpty());
    EXPECT_TRUE(m_store->entries.isEmpty());
    EXPECT_EQ(m_store->forgotten.size(), 2);
}

// A keyring that asks the user something (unlock, create) does not hold the chats back: they
// show at once, the key is remembered when the keyring answers, and a line tells the outcome.
TEST_F(WhatsAppViewerTest, SlowSecretServiceShowsTheChatsBeforeItAnswers)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    // Not started yet, so protect() stays suspended and stands for a keyring that waits for the
    // user. Declared before the page, so that it outlives it.
    QTimer answer;
    answer.setSingleShot(true);
    m_store->gate = &answer;
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(waitSettled(*page));
    typeKey(*page, WaFixtures::rootKeyText());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page); }, UiTest::DEADLINE));
    EXPECT_TRUE(listedChats(*page).contains(u"Anna Rossi "_s));
    // The store has been asked once and has not answered: the chats are open, the settings are
    // still empty and the note says that the saving is under way.
    EXPECT_EQ(m_store->protects, 1);
    EXPECT_TRUE(m_settings.waKeysByPhone.isEmpty());
    EXPECT_EQ(keyNote(*page), u"Salvo la chiave su questo PC…"_s);

    // Fires at the next turn of the event loop, which lets protect() go on; as the first entry of
    // an empty store the key gets the stored value "fake:1".
    answer.start(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_saves == 1; }, UiTest::DEADLINE));
    ASSERT_TRUE(m_settings.waKeysByPhone.contains(u"Pixel 7"_s));
    EXPECT_TRUE(m_store->entries.contains(m_settings.waKeysByPhone.value(u"Pixel 7"_s)));
    EXPECT_EQ(keyNote(*page), u"Chiave ricordata su questo PC: la prossima volta le chat si aprono senza chiederla."_s);
    // Remembering the key afterwards must not close the archive that is already on the screen.
    EXPECT_TRUE(page->state().archive());
}

// The same key typed again (with other blanks) reuses the version's copy; a wrong key in
// between leaves no folder behind.
TEST_F(WhatsAppViewerTest, ThreeTypedKeysMakeOneCopy)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(waitSettled(*page));
    QString compact = WaFixtures::rootKeyText();
    compact.removeIf([](QChar c) { return c.isSpace(); });
    // The key with blanks, a well-formed wrong one, and the right key again without blanks. The
    // first and the last must count as the same key.
    const QString keys[] = {WaFixtures::rootKeyText(), QString(64, u'b'), compact};
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        typeKey(*page, key);
        // Accepts an archive or an error as the end of a round, since the middle key is meant to
        // fail.
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return settled(*page) && (page->state().archive() || page->state().error()); },
                                   UiTest::DEADLINE));
        // One folder after each round: the first key makes it, the wrong key's attempt adds none
        // that stays, and the last key uses the first one's copy.
        EXPECT_EQ(decryptFolders().size(), 1);
    }
    EXPECT_TRUE(page->state().archive());
    EXPECT_EQ(page->state().decryptions(), 2); // the first key and the wrong one
}

// A message written over several lines keeps them in the thread, with its tab and spaces.
TEST_F(WhatsAppViewerTest, MultiLineMessageKeepsItsLines)
{
    auto page = openWithRememberedKey();
    ASSERT_TRUE(page);
    // This chat is listed under its number instead of a name, and holds the single message that
    // the test needs.
    clickChat(*page, u"+447700900123"_s);
    ASSERT_TRUE(waitSettled(*page));
    ASSERT_TRUE(page->thread());
    ASSERT_EQ(page->thread()->messageCount(), 1);
    // Lets the thread lay itself out before the drawn lines are read from the bubble.
    UiTest::settle();
    const Pc::Ui::Bubble& bubble = page->thread()->list()->bubble(0);
    EXPECT_EQ(bubble.textLines(), WaFixtures::MULTILINE_LINES);
    // Copying gives the text as stored, its own line breaks included.
    EXPECT_EQ(bubble.copyText(), page->state().messages().first().text);
    // The line breaks are split for drawing, but a copy must not turn them into another kind.
    EXPECT_TRUE(bubble.copyText().contains(u"\r\n"_s));
}

// Reading the chat list leaves the window live: the reading is held on its worker until the
// interface thread has answered a posted call, then let go.
TEST_F(WhatsAppViewerTest, ChatListIsReadOffTheInterfaceThread)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    rememberKey();
    // Starts with no permit, so the reading stops at it. The semaphore and the flags are captured
    // by reference and are declared before the page, which is therefore destroyed first.
    QSemaphore gate;
    // Atomic because the hook writes it on the worker while the test reads it on the interface
    // thread.
    std::atomic<bool> held = false;
    std::atomic<bool> onInterfaceThread = false;
    QThread* const interfaceThread = QThread::currentThread();
    // Built by hand instead of through makePage(), because the hook has to be in place before the
    // page starts to read. The callbacks do nothing, as the key is already remembered and nothing
    // needs saving.
    WhatsAppViewerInputs inputs{m_root,
                                {u"Pixel 7"_s},
                                [this] { return &m_settings; },
                                [](QString, QString) -> QCoro::Task<> { co_return; },
                                []() -> QCoro::Task<> { co_return; },
                                m_store,
                                {}};
    inputs.readingChatList = [&] {
        // Stored before `held`, so that once the test sees `held` set, this answer is there as
        // well.
        onInterfaceThread = QThread::currentThread() == interfaceThread;
        held = true;
        // Bounded, so that a reading wrongly done on the interface thread fails the test
        // rather than hanging it.
        gate.tryAcquire(1, int(std::chrono::milliseconds(UiTest::DEADLINE).count()));
    };
    auto page = std::make_unique<WhatsAppViewerPage>(std::move(inputs), [] {});
    page->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return held.load(); }, UiTest::DEADLINE));
    EXPECT_FALSE(onInterfaceThread);

    // Left empty until the posted call has run, which tells "not answered yet" from "answered, but
    // the archive was already open".
    std::optional<bool> answeredWhileReading;
    // Queued, so it runs when the interface thread's event loop gets to it. Finding no archive at
    // that moment shows that the thread was free while the reading was still held.
    QMetaObject::invokeMethod(
        page.get(), [&] { answeredWhileReading = !page->state().archive(); }, Qt::QueuedConnection);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answeredWhileReading.has_value(); }, UiTest::DEADLINE));
    EXPECT_TRUE(*answeredWhileReading);
    EXPECT_EQ(page->state().status(), u"Leggo le chat…"_s);
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"Leggo le chat…"_s));

    // Lets the reading go on; without this the worker would wait out the whole limit in the hook.
    gate.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page); }, UiTest::DEADLINE));
    EXPECT_FALSE(listedChats(*page).isEmpty());
}

// A version decrypted once in this run opens again from its copy, also on a new screen.
TEST_F(WhatsAppViewerTest, ReopeningDoesNotDecryptAgain)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    addVersion(u"Pixel 7"_s, u"2025-03-06 09.00"_s, m_msgstore);
    rememberKey();
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page); }, UiTest::DEADLINE));
    // Opening the page decrypts the newest version alone; the other one waits until it is chosen.
    EXPECT_EQ(page->state().decryptions(), 1);

    auto* combo = UiTest::findVisible<QComboBox>(page.get());
    // Index 1 is decrypted at its first visit; going back to 0 and to 1 again uses the copies, so
    // the total is 2 and not 4.
    for (int index : {1, 0, 1}) {
        emit combo->activated(index);
        // Waits for the chosen index too, as the archive opened before would otherwise satisfy the
        // condition.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return page->state().openIndex() == index && page->state().archive() && settled(*page); },
            UiTest::DEADLINE));
    }
    EXPECT_EQ(page->state().decryptions(), 2);
    page.reset();

    auto again = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*again); }, UiTest::DEADLINE));
    // The counter belongs to the page's own state and starts at 0 on a new page, so it staying
    // there shows that the copy of the earlier visit was used. The two folders are the copies of
    // the two versions.
    EXPECT_EQ(again->state().decryptions(), 0);
    EXPECT_EQ(decryptFolders().size(), 2);
    EXPECT_FALSE(listedChats(*again).isEmpty());
}

// The version viewed last stays open for the next visit of the run: the same archive, no
// new reading, not the newest version again.
TEST_F(WhatsAppViewerTest, NextVisitShowsTheVersionViewedLastStillOpen)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    addVersion(u"Pixel 7"_s, u"2025-03-06 09.00"_s, m_msgstore);
    rememberKey();
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*page); }, UiTest::DEADLINE));
    emit UiTest::findVisible<QComboBox>(page.get())->activated(1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().openIndex() == 1 && openAndSettled(*page); },
                                       UiTest::DEADLINE));
    // Kept to compare the address after the page is gone: the next page has to show this very
    // object, not an equal one that was read again.
    const auto* archive = page->state().archive();
    page.reset();

    // Marks the log's present end, so that the line from the first page's reading is not counted
    // against the second.
    const qint64 mark = TestSupport::logLength();
    auto again = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*again); }, UiTest::DEADLINE));
    // A fresh choice would have given 0, the newest version.
    EXPECT_EQ(again->state().openIndex(), 1);
    EXPECT_EQ(again->state().archive(), archive);
    EXPECT_EQ(UiTest::findVisible<QComboBox>(again.get())->currentIndex(), 1);
    EXPECT_FALSE(TestSupport::logContains(u"Chat WhatsApp aperte: "_s, mark)) << "the list was read again";
    EXPECT_FALSE(listedChats(*again).isEmpty());
}

// "333" finds the chat by its number; "33" matches names only; Enter searches at once and
// the people/groups selector narrows the list.
TEST_F(WhatsAppViewerTest, SearchesByNameOrNumberAndKind)
{
    auto page = openWithRememberedKey();
    ASSERT_TRUE(page);
    // The full list in its order, used below both to notice a change and to check that everything
    // comes back. More than three chats are required, so that narrowing the list is visible.
    const QStringList all = listedChats(*page);
    ASSERT_GT(all.size(), 3);

    QLineEdit* search = page->searchField();
    search->setText(u"333"_s);
    // Typing alone is followed by a wait, as the search need not run at once. Enter runs it
    // immediately, so the checks after a key press follow without one.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listedChats(*page) != all; }, UiTest::DEADLINE));
    EXPECT_EQ(listedChats(*page), QStringList{u"Anna Rossi "_s});

    // Two digits are not compared with the numbers, so "33" finds nothing, although "333" has just
    // found Anna by hers.
    search->setText(u"33"_s);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(listedChats(*page).isEmpty());
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"Nessuna chat trovata."_s));

    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(listedChats(*page), all);
    auto* groups = UiTest::findByText(page.get(), u"Gruppi (2)"_s);
    ASSERT_TRUE(groups);
    groups->click();
    // The second group has no name to show, so it appears under its id.
    EXPECT_EQ(listedChats(*page), (QStringList{u"Famiglia"_s, u"120363000000000002"_s}));
    UiTest::findByText(page.get(), u"Persone"_s)->click();
    EXPECT_FALSE(listedChats(*page).contains(u"Famiglia"_s));
}

// A date range keeps the selected chat and reads its end day whole; the clear button
// brings every date back.
TEST_F(WhatsAppViewerTest, DateRangeKeepsTheSelectedChatAndIncludesItsEndDay)
{
    auto page = openWithRememberedKey();
    ASSERT_TRUE(page);
    const int annaRow = static_cast<int>(listedChats(*page).indexOf(u"Anna Rossi "_s));
    ASSERT_GE(annaRow, 0);
    const QRect rect = page->chatList()->visualRect(page->chatList()->model()->index(annaRow, 0));
    QTest::mouseClick(page->chatList()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(waitSettled(*page));
    // Kept to check that the range leaves the choice alone. All four of the chat's messages are
    // there before it is set.
    const auto anna = page->state().selected();
    ASSERT_TRUE(anna);
    ASSERT_EQ(page->state().messages().size(), 4);
    auto* thread = page->thread();

    const QDate day5(2025, 3, 5);
    // The range starts and ends on the same day. If its end meant the first moment of 5 March, the
    // message "mezzogiorno" (noon) would be lost; with the day read whole, two of the four
    // messages remain.
    page->state().setRange(Pc::Messages::DateRange{day5, day5});
    ASSERT_TRUE(waitSettled(*page));
    EXPECT_EQ(page->state().selected(), anna);
    QStringList texts;
    for (const auto& m : page->state().messages())
        texts.append(m.text);
    EXPECT_EQ(texts, (QStringList{u"mezzanotte"_s, u"mezzogiorno"_s}));
    // The same widget with fewer messages: a new range fills the thread again rather than
    // replacing it.
    EXPECT_EQ(page->thread(), thread);
    EXPECT_EQ(thread->messageCount(), 2);
    EXPECT_TRUE(UiTest::findByText(page.get(), u"05/03/2025 – 05/03/2025"_s));

    // The clear button is found by its tool tip; afterwards the same words must appear as the text
    // of a button, in place of the two dates.
    UiTest::findVisibleWhere<QAbstractButton>(page.get(), [](const QAbstractButton* b) {
        return b->toolTip() == u"Tutte le date"_s;
    })->click();
    ASSERT_TRUE(waitSettled(*page));
    EXPECT_EQ(page->state().messages().size(), 4);
    EXPECT_TRUE(UiTest::findByText(page.get(), u"Tutte le date"_s));
}

// "Dimentica la chiave" removes the decrypted copies and the remembered key and shows the form.
TEST_F(WhatsAppViewerTest, ForgettingTheKeyRemovesTheCopiesAndShowsTheForm)
{
    auto page = openWithRememberedKey();
    ASSERT_TRUE(page);
    // Makes sure that there is a copy to remove, so that the empty list further down means
    // something.
    ASSERT_EQ(decryptFolders().size(), 1);

    UiTest::findByText(page.get(), u"Dimentica la chiave"_s)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().needsKey() && settled(*page); }, UiTest::DEADLINE));
    EXPECT_TRUE(decryptFolders().isEmpty());
    EXPECT_FALSE(m_settings.waKeyProtected);
    // The store is given the value from the settings, not the key itself.
    EXPECT_EQ(m_store->forgotten, QStringList{u"fake:saved"_s});
    EXPECT_EQ(m_saves, 1);
    EXPECT_TRUE(UiTest::reallyVisible(page->keyForm()));
    // Forgetting is the user's wish, so the form comes back without a wrong-key message.
    EXPECT_FALSE(page->state().error());
    EXPECT_FALSE(UiTest::findByText(page.get(), u"Dimentica la chiave"_s));
}

// What cannot be read shows its message in the body; the versions stay usable.
TEST_F(WhatsAppViewerTest, UnreadableDatabasesShowTheirMessage)
{
    // A valid SQLite file without WhatsApp's tables, to tell an unknown format from a file that is
    // no database.
    const QString noTables = m_dir.filePath(u"empty.db"_s);
    ASSERT_TRUE(WaFixtures::runSql(noTables, u"CREATE TABLE other (x INTEGER);"_s));
    struct Case {
        QByteArray plain;
        QString message;
    };
    // Both contents are encrypted properly with the remembered key, so the decryption succeeds and
    // the failure comes from reading the result.
    const Case cases[] = {
        {"this is not a database at all", u"Non riesco a leggere questo backup di WhatsApp."_s},
        {TestSupport::readFile(noTables),
         u"Questo backup di WhatsApp ha un formato che Vellmora+ non sa ancora leggere."_s},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The stamps are 2025-03-01 and then 2025-03-02. The version added last is the newest and
        // is the one opened, so the second round meets its own content though the first version is
        // still in the store.
        addVersion(u"Pixel 7"_s, u"2025-03-0%1 10.00"_s.arg(++n), crypt15Of(c.plain));
        // Drops what the round before has left, so that this one starts from the encrypted file.
        Pc::WhatsApp::cleanupDecryptedWhatsApp();
        rememberKey();
        auto page = makePage({u"Pixel 7"_s});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().error() && settled(*page); }, UiTest::DEADLINE));
        EXPECT_EQ(page->state().error(), c.message);
        EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(c.message));
        // An unreadable database must not be taken for a wrong key: the form stays away and the
        // list of versions can still be used.
        EXPECT_FALSE(page->state().needsKey());
        EXPECT_TRUE(UiTest::findVisible<QComboBox>(page.get()));
    }
}

// The page keeps what the user holds across the home screen's refreshes.
TEST_F(WhatsAppViewerTest, RefreshKeepsTheOpenArchiveAndSearch)
{
    auto page = openWithRememberedKey();
    ASSERT_TRUE(page);
    // In small letters on purpose: the search has to find "Anna Rossi " whatever the case.
    page->searchField()->setText(u"anna"_s);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitSettled(*page));
    // Three things to compare after the refresh: the chosen chat, and the addresses of the archive
    // and of the thread, which change if either is made anew.
    const auto selected = page->state().selected();
    auto* archive = page->state().archive();
    auto* thread = page->thread();
    // Everything that can change except the language, because a change of language is the one
    // tested apart below as drawing the page anew.
    page->refresh(Pc::HomeChanges(Pc::HomeChange::Everything) & ~Pc::HomeChanges(Pc::HomeChange::Language));
    EXPECT_EQ(page->state().archive(), archive);
    EXPECT_EQ(page->state().selected(), selected);
    EXPECT_EQ(page->thread(), thread);
    EXPECT_EQ(page->searchField()->text(), u"anna"_s);
    EXPECT_EQ(listedChats(*page), QStringList{u"Anna Rossi "_s});

    // A new language draws the page anew around the same archive, chat and search.
    Core::setLanguage(u"en"_s);
    page->refresh(Pc::HomeChange::Language);
    UiTest::settle();
    EXPECT_TRUE(UiTest::findByText(page.get(), u"Forget the key"_s));
    EXPECT_EQ(page->state().archive(), archive);
    EXPECT_EQ(page->state().selected(), selected);
    // Just its presence is checked here, as the thread widget may be a new one after the page has
    // been drawn again; the archive must still be the same object.
    EXPECT_TRUE(page->thread());
    EXPECT_EQ(page->searchField()->text(), u"anna"_s);
    EXPECT_EQ(listedChats(*page), QStringList{u"Anna Rossi "_s});
    // The language holds for the whole process, so it is set back for the tests that follow.
    Core::setLanguage(u"it"_s);
}

using WhatsAppViewerShots = WhatsAppViewerTest;

// The alias gives the picture tests a suite name of their own over the same fixture, so that a
// test filter can choose them. shoot() writes a file when the screenshot folder is set and
// otherwise just renders, so these tests also run without it.
TEST_F(WhatsAppViewerShots, KeyForm)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    addVersion(u"Moto"_s, u"2025-03-04 08.15"_s, m_msgstore);
    auto page = makePage({u"Pixel 7"_s, u"Moto"_s});
    ASSERT_TRUE(waitSettled(*page));
    UiTest::shoot(page.get(), u"whatsappviewer-keyform"_s);
}

TEST_F(WhatsAppViewerShots, OpenGroupChatWithNameSearch)
{
    auto page = openWithRememberedKey();
    ASSERT_TRUE(page);
    page->searchField()->setText(u"fam"_s);
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitSettled(*page));
    ASSERT_EQ(listedChats(*page), QStringList{u"Famiglia"_s});
    // No chat has been clicked: the search with Enter leaves its single match selected, which is
    // what puts the group's thread in the picture.
    ASSERT_TRUE(page->state().selectedChat() && page->state().selectedChat()->group);
    UiTest::shoot(page.get(), u"whatsappviewer-open"_s);
}

// The open viewer of two phones (the longest version labels), a chat written over several
// lines, and the key form of a PC without a keyring, in Italian, German and Spanish.
TEST_F(WhatsAppViewerShots, OpenAndKeyFormInThreeLanguages)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    addVersion(u"Moto"_s, u"2025-03-04 08.15"_s, m_msgstore, u"WhatsApp Business"_s);
    for (const QString& language : {u"it"_s, u"de"_s, u"es"_s}) {
        SCOPED_TRACE(language.toStdString());
        Core::setLanguage(language);
        // Undoes the round before. The key typed there is kept for the run, so without this the
        // next language would open the chats at once and the form would never be in the picture.
        Pc::WhatsApp::cleanupDecryptedWhatsApp();
        Pc::WhatsApp::forgetRunKeys();
        m_settings.waKeyProtected.reset();
        m_settings.waKeysByPhone.clear();
        m_store->present = false;
        {
            // The page lives in a block of its own, so it is gone before the secret store is
            // switched back and the next language is set.
            auto form = makePage({u"Pixel 7"_s, u"Moto"_s});
            ASSERT_TRUE(waitSettled(*form));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return form->state().keyStoreMissing(); }, UiTest::DEADLINE));
            UiTest::shoot(form.get(), u"whatsappviewer-keyform-nokeyring-"_s + language);
            typeKey(*form, WaFixtures::rootKeyText());
            ASSERT_TRUE(TestSupport::waitUntil([&] { return openAndSettled(*form); }, UiTest::DEADLINE));
            clickChat(*form, u"+447700900123"_s);
            ASSERT_TRUE(waitSettled(*form));
            UiTest::shoot(form.get(), u"whatsappviewer-open-"_s + language);
            auto* versions = UiTest::findVisible<QComboBox>(form.get());
            versions->showPopup();
            // The opened list is a window of its own, so a picture of the page would not include
            // it.
            UiTest::shoot(versions->view()->window(), u"whatsappviewer-versions-"_s + language);
            versions->hidePopup();
        }
        m_store->present = true;
    }
    Core::setLanguage(u"it"_s);
}

TEST_F(WhatsAppViewerShots, ErrorState)
{
    // Decrypts well with the remembered key but is no database, which leads to the error in the
    // page's body.
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, crypt15Of("not a database"));
    rememberKey();
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->state().error() && settled(*page); }, UiTest::DEADLINE));
    UiTest::shoot(page.get(), u"whatsappviewer-error"_s);
}

// The help on creating the key, from the form's information button; "Ho capito" closes it.
TEST_F(WhatsAppViewerShots, KeyHelp)
{
    addVersion(u"Pixel 7"_s, u"2025-03-05 14.30"_s, m_msgstore);
    auto page = makePage({u"Pixel 7"_s});
    ASSERT_TRUE(waitSettled(*page));
    QStringList texts;
    // Queued before the click below, because the help is modal and the click does not return until
    // it is closed. The timer fires inside the dialog's event loop, where it reads the texts,
    // takes the picture and closes the help.
    QTimer::singleShot(0, page.get(), [&texts] {
        QWidget* help = QApplication::activeModalWidget();
        // A failure leaves the lambda and not the test; `texts` then stays empty, so the checks at
        // the end fail as well.
        ASSERT_TRUE(help);
        texts = UiTest::visibleTexts(help);
        UiTest::shoot(help, u"whatsappviewer-keyhelp"_s);
        UiTest::findByText(help, u"Ho capito"_s)->click();
    });
    UiTest::findVisibleWhere<QAbstractButton>(page->keyForm(), [](const QAbstractButton* b) {
        return b->toolTip() == u"Come creare la chiave"_s;
    })->click();
    EXPECT_TRUE(texts.contains(u"Come creare la chiave di 64 cifre"_s));
    EXPECT_TRUE(texts.contains(u"Scegli \"Usa una chiave di crittografia di 64 cifre\" (NON la password)"_s));
    // Reached after the dialog has closed, so a window still found here would be one that the
    // button did not close.
    EXPECT_FALSE(QApplication::activeModalWidget());
}
