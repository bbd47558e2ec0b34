// The protected chat viewer over files made by the command-line tool: the fingerprint
// check, the password, the chat shown with its media, and nothing left on disk after.
#include "core/onworker.h"
#include "pc/qvchat/protectedchatsession.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/qvchat/qvchatwriter.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/pchome.h"
#include "pc/ui/qvchatscreens/protectedviewerpage.h"
#include "pc/ui/chatthread/bubble.h"
#include "pc/ui/chatthread/chatlistview.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"
#include "tests/ui/qvchatscreens/qvchatscreenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace QvchatScreens;
using Pc::Ui::ProtectedViewerPage;

namespace {

// The limit for a check or an opening, both of which end some time after the click that starts
// them.
constexpr auto WORK_DEADLINE = std::chrono::seconds(120);
const QString WRONG_PASSWORD = u"La password non è giusta (oppure il file è danneggiato)."_s;

// Files shared by the tests: two exports made by the tool and a chat whose texts hold markup.
struct Exports {
    // Comes first because the paths below are made from its folders.
    ChatArchive data;
    QString group = data.folder(u"export"_s) + u"/Famiglia.qvchat"_s;
    QString people = data.folder(u"export"_s) + u"/Persona.qvchat"_s;
    QString markup = data.folder(u"export"_s) + u"/Markup.qvchat"_s;
    QString lines = data.folder(u"export"_s) + u"/Righe.qvchat"_s;
    QString notAReport = data.folder(u"export"_s) + u"/note.txt"_s;

    Exports()
    {
        exportWithTool(data, GROUP_CHAT, group);
        exportWithTool(data, PEOPLE_CHAT, people);
        exportWithTool(data, WaFixtures::MULTILINE_CHAT, lines);
        // Written directly with the writer, so that the chat name, the sender, the messages and
        // the phone name can all hold markup, which the tool's exports from the archive are not
        // made to show.
        Pc::Qvchat::QvchatChat chat{1, u"1@s.whatsapp.net"_s, u"<b>Studio</b>"_s, std::nullopt, 2, true};
        // Ten days ago serves as both message and export time; the viewer has to tell it as one
        // whole week, "1 settimana fa".
        const QDateTime when = QDateTime::currentDateTime().addDays(-10);
        const QList<Pc::Qvchat::QvchatMessage> messages{{1, false, when, u"<b>x</b>"_s, 0, u"<i>Anna</i>"_s,
                                                         std::nullopt},
                                                        {2, true, when, u"<img src=\"file:///etc/passwd\">"_s, 0,
                                                         std::nullopt, std::nullopt}};
        Pc::Qvchat::QvchatSecrets secrets = Pc::Qvchat::QvchatSecrets::fresh();
        secrets.iterations = 1000;
        secrets.exportedAt = when;
        Pc::Qvchat::writeQvchat(chat, messages, {}, {}, PASSWORD, u"<a href=\"x\">Telefono</a>"_s, markup, secrets);
        Pc::Qvchat::writeQvchatReportNow(markup, chat.name, 0, 2, std::nullopt);
        // A readable text with no fingerprint line, used where a report is expected.
        TestSupport::writeFile(notAReport, "Una nota qualsiasi, senza impronta.\n");
    }
};

// Built at the first call and kept until the program ends, so the exports are made once for the
// whole run. The tests share these files and must not change them.
Exports& exports()
{
    static Exports e;
    return e;
}

// Points the system's temporary folder at a private one for the test, so that the chat's
// extracted folder can be watched without other processes' files in the way.
class PrivateTemp {
public:
    // The private folder is created while the old setting still holds; only then does the variable
    // point to it. Temporary folders made from here on land inside it.
    PrivateTemp() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toUtf8()); }
    // Puts the old setting back before the members go, so that later tests do not use a folder
    // that has been removed.
    ~PrivateTemp() { qputenv("TMPDIR", m_old); }
    QStringList entries() const
    {
        // Hidden entries are included, so a leftover whose name starts with a dot would be noticed
        // too.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

class ProtectedViewerTest : public ::testing::Test {
protected:
    ProtectedViewerTest()
    {
        page = std::make_unique<ProtectedViewerPage>([this] { ++backs; });
        // Replaces the file question for both load buttons: the flag tells which one asks, and the
        // answer is whatever choose stored last.
        page->chooseFile = [this](QWidget*, bool chat) { return chat ? nextChat : nextReport; };
        page->resize(900, 700);
        page->show();
        UiTest::settle();
    }

    // The answers are stored before the clicks, because each click asks for its file through
    // chooseFile.
    void choose(const QString& chat, const QString& report)
    {
        nextChat = chat;
        nextReport = report;
        button("loadChat")->click();
        button("loadReport")->click();
    }

    // The check runs on a worker and the click returns before its result, so the session is polled
    // until it is idle; settling then lets the page show the outcome.
    void verify()
    {
        button("verify")->click();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->session().busy(); }, WORK_DEADLINE));
        UiTest::settle();
    }

    // Needs a check that has passed, since the password field is offered only after one.
    void openWith(const QString& password)
    {
        page->findChild<QLineEdit*>(u"password"_s)->setText(password);
        button("open")->click();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->session().busy(); }, WORK_DEADLINE));
        UiTest::settle();
    }

    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // False for a hidden widget and for a missing one, so checks that something is not shown do
    // not prove that its name exists.
    bool shown(const char* name) const
    {
        const auto* w = page->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    // Empty when the label is missing, hidden or blank, so it compares what the user can read.
    QString shownText(const char* name) const
    {
        const auto* l = page->findChild<QLabel*>(QString::fromLatin1(name));
        return l && l->isVisible() ? l->text() : QString();
    }

    // Filled while the fixture is built, so the shared exports exist before a test body redirects
    // the temporary folder and do not show up in it.
    Exports& files = exports();
    std::unique_ptr<ProtectedViewerPage> page;
    int backs = 0;
    std::optional<QString> nextChat;
    std::optional<QString> nextReport;
};

class ProtectedViewerShots : public ProtectedViewerTest {};

} // namespace

TEST_F(ProtectedViewerTest, AnotherReportAfterAPassedCheckHidesThePasswordUntilTheNextCheck)
{
    EXPECT_EQ(shownText("error"), QString());
    EXPECT_FALSE(button("verify")->isEnabled());
    choose(files.group, Pc::Qvchat::reportFileFor(files.group));
    EXPECT_TRUE(UiTest::visibleTexts(page.get()).contains(u"Famiglia.qvchat"_s));
    ASSERT_TRUE(button("verify")->isEnabled());
    verify();
    EXPECT_TRUE(shown("verifiedCard"));
    EXPECT_TRUE(shown("password"));
    // The print on the card is compared with a hash computed here from the chat file itself, not
    // with the one in the report.
    EXPECT_EQ(shownText("verifiedPrint"), u"SHA-256 "_s + Pc::Qvchat::sha256HexOfFile(files.group));

    // Only the report changes, but the earlier pass belonged to the pair, so it has to be
    // withdrawn and the check offered again.
    nextReport = Pc::Qvchat::reportFileFor(files.people);
    button("loadReport")->click();
    UiTest::settle();
    EXPECT_FALSE(shown("password"));
    EXPECT_FALSE(shown("verifiedCard"));
    EXPECT_TRUE(shown("verify"));
}

TEST_F(ProtectedViewerTest, ReportsThatDoNotVouchForTheChat)
{
    const QString chatHash = Pc::Qvchat::sha256HexOfFile(files.group);
    const QString otherHash = Pc::Qvchat::sha256HexOfFile(files.people);
    // Three different endings: a file that is no report gives an error, a report for other
    // contents gives the mismatch card with no error text, and an unreadable chat gives an error
    // of its own.
    const struct {
        const char* what;
        QString chat;
        QString report;
        QString error;
        bool mismatch;
    } cases[] = {
        {"text without the label", files.group, files.notAReport,
         u"Questo file non è un report di Vellmora+. Scegli il file \" - report.txt\" che ti ha mandato il cliente."_s,
         false},
        {"report of another export", files.group, Pc::Qvchat::reportFileFor(files.people), u""_s, true},
        {"chat file gone", files.group + u".missing"_s, Pc::Qvchat::reportFileFor(files.group),
         u"Non riesco a leggere i file scelti."_s, false},
    };
    // The same page serves the three cases, so each choice must also clear the outcome of the one
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.chat, c.report);
        verify();
        EXPECT_EQ(shownText("error"), c.error);
        EXPECT_EQ(shown("mismatchCard"), c.mismatch);
        EXPECT_FALSE(shown("password"));
        if (c.mismatch) {
            const QString prints = shownText("mismatchPrints");
            // Both prints are needed for the user to compare: the one the report states, from the
            // other export, and the one of the chosen file.
            EXPECT_TRUE(prints.contains(otherHash) && prints.contains(chatHash)) << prints.toStdString();
            EXPECT_FALSE(shown("verify"));
        }
    }
}

TEST_F(ProtectedViewerTest, AWrongPasswordShowsItsMessageAndLeavesNoFolder)
{
    // Set up before the password is tried, so that any folder the attempt makes is created where
    // it can be counted.
    PrivateTemp temp;
    choose(files.group, Pc::Qvchat::reportFileFor(files.group));
    verify();
    openWith(u"Sbagliata#2024"_s);
    EXPECT_EQ(shownText("error"), WRONG_PASSWORD);
    EXPECT_TRUE(shown("password"));
    // A failed opening must leave no chat on screen and, as checked next, no entry in the
    // temporary folder.
    EXPECT_EQ(page->thread(), nullptr);
    EXPECT_TRUE(temp.entries().isEmpty()) << temp.entries().join(u", "_s).toStdString();
}

TEST_F(ProtectedViewerTest, OpensAToolExportWithItsMediaAndRemovesThemWhenClosed)
{
    PrivateTemp temp;
    const qint64 logStart = TestSupport::logLength();
    choose(files.group, Pc::Qvchat::reportFileFor(files.group));
    verify();
    openWith(PASSWORD);
    ASSERT_NE(page->thread(), nullptr) << shownText("error").toStdString();
    EXPECT_EQ(page->thread()->messageCount(), 14);
    EXPECT_TRUE(page->thread()->isVisible());
    const QStringList texts = UiTest::visibleTexts(page.get());
    EXPECT_TRUE(texts.contains(u"Famiglia"_s));
    const QString summary = shownText("summary");
    // The export was made during this same run, so its age reads "adesso".
    EXPECT_TRUE(summary.endsWith(u"(adesso) · 14 messaggi · Pixel 7"_s)) << summary.toStdString();

    // A reference into the session, valid only while the page lives; the folder below is copied
    // because it is still needed after the page has gone.
    const auto& content = *page->session().content();
    const QString folder = page->session().extractFolder();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(u"vellmora_qvchat_"_s));
    // The masked bits must be zero: the group and other users cannot list the folder, and others
    // cannot enter it either.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(content.media.size(), 3);
    // Each attachment must be a real file whose path starts with the extraction folder, so that
    // removing the folder removes it too.
    for (const QString& file : content.media)
        EXPECT_TRUE(QFileInfo(file).isFile() && file.startsWith(folder)) << file.toStdString();
    EXPECT_TRUE(TestSupport::logContains(u"Aperta la chat protetta "_s + files.group, logStart));
    EXPECT_FALSE(TestSupport::logContains(PASSWORD, logStart));

    page->refresh(Pc::HomeChange::Everything); // the home screen's redraws keep the chat
    EXPECT_EQ(page->session().extractFolder(), folder);
    // The back button only calls the callback given to the page; leaving the screen is up to the
    // owner, which the test plays by destroying the page.
    page->findChild<QToolButton*>()->click();
    EXPECT_EQ(backs, 1);
    // Destroying the page must remove the unpacked media, not just hide them.
    page.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(ProtectedViewerTest, PhoneSuppliedTextsStayPlainText)
{
    choose(files.markup, Pc::Qvchat::reportFileFor(files.markup));
    verify();
    openWith(PASSWORD);
    ASSERT_NE(page->thread(), nullptr) << shownText("error").toStdString();
    const auto& content = *page->session().content();
    // The stored texts keep their tags unchanged; what keeps them from being rendered is the text
    // format of the labels checked below.
    EXPECT_EQ(content.messages.at(0).text, u"<b>x</b>"_s);
    EXPECT_EQ(content.messages.at(1).text, u"<img src=\"file:///etc/passwd\">"_s);
    EXPECT_TRUE(shownText("summary").contains(u"(1 settimana fa)"_s));
    EXPECT_TRUE(shownText("summary").endsWith(u" · <a href=\"x\">Telefono</a>"_s));
    int markupLabels = 0;
    // Looks at each visible label with a "<" in it, wherever it sits on the page, so a new label
    // that shows such a text is covered as well.
    for (const QLabel* l : page->findChildren<QLabel*>()) {
        if (!l->isVisible() || !l->text().contains(u'<'))
            continue;
        ++markupLabels;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
    // Without a minimum the loop would also pass if it had found no label to check.
    EXPECT_GE(markupLabels, 2); // the title and the summary at least
}

// The evidence reads as written: a message over several lines keeps them on screen.
TEST_F(ProtectedViewerTest, AMultiLineMessageKeepsItsLines)
{
    choose(files.lines, Pc::Qvchat::reportFileFor(files.lines));
    verify();
    openWith(PASSWORD);
    ASSERT_NE(page->thread(), nullptr) << shownText("error").toStdString();
    ASSERT_EQ(page->thread()->messageCount(), 1);
    UiTest::settle();
    // Counts the lines the bubble lays out, while the next check covers the stored text: line ends
    // of three kinds, a tab and a double space must come through unchanged.
    EXPECT_EQ(page->thread()->list()->bubble(0).textLines(), WaFixtures::MULTILINE_LINES);
    EXPECT_EQ(page->session().content()->messages.at(0).text,
              u"hello\nseconda riga\r\nterza riga\rquarta\tcon  due spazi"_s);
}

TEST(ProtectedViewerInHome, OpensWithoutAPhoneInPlaceOfTheHomeContentAndGoesBack)
{
    ScreenFixture f;
    auto& controller = f.start();
    // With no paired phone the home window has other content to show, and the viewer must open all
    // the same, since it needs only files.
    controller.phones().recordForTests().pairedPhones.clear();
    Pc::Ui::PcHome home(controller, [](bool) {});
    home.resize(1120, 820);
    home.show();
    // The section is set first because it is the one the back button has to return to.
    QCoro::waitFor(home.navigation().goTo(Pc::Screens::Section::WhatsApp));
    home.navigation().openProtectedViewer();
    home.redraw();
    UiTest::settle();
    auto* page = qobject_cast<ProtectedViewerPage*>(home.page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(UiTest::visibleTexts(&home).contains(u"Apri chat del cliente"_s));
    page->findChild<QToolButton*>()->click();
    // The redraw may replace the page, so the old pointer is not used from here on and the home
    // window is asked again.
    home.redraw();
    UiTest::settle();
    EXPECT_EQ(qobject_cast<ProtectedViewerPage*>(home.page()), nullptr);
    EXPECT_EQ(home.navigation().page(), Pc::Screens::PageKind::WhatsApp);
}

TEST_F(ProtectedViewerShots, ChooserMismatchAndOpenedChat)
{
    choose(files.group, Pc::Qvchat::reportFileFor(files.group));
    verify();
    UiTest::shoot(page.get(), u"protected-viewer-verified"_s);
    // Choosing a wrong report and then the right one also takes the page from a pass to a mismatch
    // and back.
    choose(files.group, Pc::Qvchat::reportFileFor(files.people));
    verify();
    UiTest::shoot(page.get(), u"protected-viewer-mismatch"_s);
    choose(files.group, Pc::Qvchat::reportFileFor(files.group));
    verify();
    openWith(PASSWORD);
    UiTest::shoot(page.get(), u"protected-viewer-opened"_s);
}

TEST_F(ProtectedViewerTest, ALargeFileIsHashedOnAWorkerAndTheCheckStopsWithTheScreen)
{
    // A sparse file: large to hash, nothing to write.
    const QString big = files.data.folder(u"grande"_s) + u"/grande.qvchat"_s;
    QFile file(big);
    // 128 << 20 is 134217728 bytes, enough for the hashing to be still going when the click
    // returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(128) << 20));
    file.close();
    const QString report = files.data.folder(u"grande"_s) + u"/grande - report.txt"_s;
    // A properly labelled line with 64 hex digits, so it is accepted as a report; the print does
    // not match the file, and the check ends in the mismatch card, not in an error.
    TestSupport::writeFile(report, "SHA-256 (file .qvchat): " + QByteArray(64, 'a') + '\n');

    choose(big, report);
    button("verify")->click();
    EXPECT_TRUE(page->session().busy()); // the click came back before the hashing ended
    UiTest::settle();
    EXPECT_TRUE(shown("busy"));
    // The files cannot be swapped while they are being read, so the result belongs to the pair on
    // screen.
    EXPECT_FALSE(button("loadChat")->isEnabled());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->session().busy(); }, WORK_DEADLINE));
    UiTest::settle();
    EXPECT_TRUE(shown("mismatchCard"));

    choose(big, report);
    button("verify")->click();
    // Destroys the page while its check is still running, as when the user leaves the screen.
    page.reset();
    // The worker must let go of its thread after the page has gone; the count covers the whole
    // pool, so no other job may be running in it here.
    EXPECT_TRUE(TestSupport::waitUntil([] { return Core::longJobPool()->activeThreadCount() == 0; }, WORK_DEADLINE));
}
