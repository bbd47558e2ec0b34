// The export dialog driven as a user would, over a real message database: ticks, password
// marks, an export checked by the command-line tool, and cancellation.
#include "pc/qvchat/chatexportjob.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/ui/qvchatscreens/exportdialogwidget.h"
#include "tests/support/testsupport.h"
#include "tests/ui/qvchatscreens/qvchatscreenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace QvchatScreens;
using Pc::Ui::ExportDialog;

namespace {

// The limit for a whole export, whose end the tests learn by polling the dialog's state.
constexpr auto EXPORT_DEADLINE = std::chrono::seconds(180);

class ExportDialogTest : public ::testing::Test {
protected:
    // The size is handed to the test archive; derived fixtures raise it to make an export last
    // longer.
    explicit ExportDialogTest(qint64 pictureBytes = 4096) : data(pictureBytes) {}

    // Opens the dialog as the chat viewer would, with the chat being viewed in selected; an empty
    // value opens it with no chat ticked. The dialog gets a pointer into the fixture's archive, so
    // it must not outlive the fixture.
    std::unique_ptr<ExportDialog> open(std::optional<qint64> selected = GROUP_CHAT)
    {
        auto d = std::make_unique<ExportDialog>(
            Pc::Ui::ExportDialogInputs{&*data.archive, data.chats, data.mediaFor, u"Pixel 7"_s, selected});
        // Stands in for the system's folder question, which would block the test. It counts the
        // calls and reads folder at that moment, so a test may change the folder before it clicks.
        d->chooseFolder = [this](QWidget*) {
            ++folderQuestions;
            return folder;
        };
        // Does nothing, so that a finished export cannot open a file manager on the machine
        // running the tests.
        d->openFolder = [](const QString&) {};
        d->show();
        UiTest::settle();
        return d;
    }

    static QLineEdit* field(ExportDialog& d, const char* name)
    {
        return d.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    static QPushButton* exportButton(ExportDialog& d) { return d.findChild<QPushButton*>(u"exportButton"_s); }

    // Finds the row by the chat id kept in its user data, so the order of the list does not
    // matter. Other ticks stay as they are, and an id that is not listed changes nothing.
    static void tick(ExportDialog& d, qint64 chatId)
    {
        auto* list = d.findChild<QListWidget*>(u"chatList"_s);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == chatId)
                list->item(i)->setCheckState(Qt::Checked);
    }

    static void typePasswords(ExportDialog& d, const QString& password, const QString& repeat)
    {
        field(d, "password")->setText(password);
        field(d, "passwordRepeat")->setText(repeat);
    }

    // Gives an empty text for a label that is missing, hidden or blank, so comparing with an empty
    // text means that the user sees no message there.
    static QString shownText(ExportDialog& d, const char* name)
    {
        const auto* l = d.findChild<QLabel*>(QString::fromLatin1(name));
        return l && l->isVisible() ? l->text() : QString();
    }

    // Declared before folder, whose initial value is made by calling it; swapping the two would
    // use data before it is built.
    ChatArchive data;
    QString folder = data.folder(u"uscita"_s);
    int folderQuestions = 0;
};

// Pictures of 3 << 20 = 3145728 bytes in place of 4096 give the export enough work for a cancel to
// land while it is running.
class ExportDialogCancelTest : public ExportDialogTest {
protected:
    ExportDialogCancelTest() : ExportDialogTest(3 << 20) {}
};

// Takes the large pictures too, so that the progress view can still be caught on screen.
class ExportDialogShots : public ExportDialogCancelTest {};

} // namespace

TEST_F(ExportDialogTest, OffersTheViewersChatFirstAndTickedAndFiltersByName)
{
    auto d = open(GROUP_CHAT);
    ASSERT_EQ(d->offeredChats().size(), data.chats.size());
    EXPECT_EQ(d->offeredChats().first().id, GROUP_CHAT);
    EXPECT_EQ(d->ticked(), QSet<qint64>{GROUP_CHAT});
    EXPECT_EQ(exportButton(*d)->text(), u"Esporta"_s);
    // The button names the number of chats only from two upwards: "Esporta" for one, "Esporta 2
    // chat" after this tick.
    tick(*d, PEOPLE_CHAT);
    EXPECT_EQ(exportButton(*d)->text(), u"Esporta 2 chat"_s);

    // Upper case is typed to show that the search ignores case: "FAM" has to find "Famiglia".
    field(*d, "chatSearch")->setText(u"FAM"_s);
    auto* list = d->findChild<QListWidget*>(u"chatList"_s);
    QStringList shown;
    // The search hides rows and keeps them in the list, so hidden ones are skipped here. The name
    // is the first line of the row's text, cut at the line break.
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            shown << list->item(i)->text().section(u'\n', 0, 0);
    EXPECT_EQ(shown, QStringList{u"Famiglia"_s});
}

TEST_F(ExportDialogTest, PasswordMarksStrengthAndRefusals)
{
    auto d = open();
    const QString common = u"La password contiene una parola troppo comune (come password o whatsapp)."_s;
    // The four marks and the strength are judged apart. "P4ssw0rd!x9Z" meets the four marks yet is
    // weak for its common word, while "GattoBlu2024x" has no message but lacks a symbol and is
    // only medium. Export opens in the last case alone: strong and repeated exactly. An empty
    // repeat shows no error, even though the button stays disabled.
    const struct {
        QString password;
        QString repeat;
        std::array<bool, 4> marks; // long, letter, digit, symbol
        QString word;
        QString message;
        QString repeatError;
        bool exportEnabled;
    } cases[] = {
        {u""_s, u""_s, {false, false, false, false}, u""_s, u""_s, u""_s, false},
        {u"P4ssw0rd!x9Z"_s, u"P4ssw0rd!x9Z"_s, {true, true, true, true}, u"Debole"_s, common, u""_s, false},
        {u"#Amore2024!!"_s, u""_s, {true, true, true, true}, u"Debole"_s, common, u""_s, false},
        {u"Gatto####Blu1"_s,
         u""_s,
         {true, true, true, true},
         u"Debole"_s,
         u"La password ripete troppe volte lo stesso carattere."_s,
         u""_s,
         false},
        {u"Xy#54321Zq"_s,
         u""_s,
         {true, true, true, true},
         u"Debole"_s,
         u"La password contiene una sequenza facile da indovinare (come 12345, abcde o qwerty)."_s,
         u""_s,
         false},
        {u"GattoBlu2024x"_s, u"GattoBlu2024x"_s, {true, true, true, false}, u"Media"_s, u""_s, u""_s, false},
        {PASSWORD,
         u"Gatto#Blu-2025"_s,
         {true, true, true, true},
         u"Forte"_s,
         u""_s,
         u"Le due password non sono uguali."_s,
         false},
        {PASSWORD, PASSWORD, {true, true, true, true}, u"Forte"_s, u""_s, u""_s, true},
    };
    // One dialog goes through the cases in turn, so each row also checks that messages of the row
    // before are gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        typePasswords(*d, c.password, c.repeat);
        // Starts with four false values, so a mark whose label cannot be found reads as not met.
        std::array<bool, 4> marks{};
        int i = 0;
        // The mark labels are known by their "met" property and are read in child order, which has
        // to match the order of marks in the table. The limit on i guards the array if more labels
        // carry the property.
        for (const QLabel* l : d->findChildren<QLabel*>())
            if (l->property("met").isValid() && i < 4)
                marks[i++] = l->property("met").toBool();
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(shownText(*d, "strengthWord"), c.word);
        EXPECT_EQ(shownText(*d, "passwordMessage"), c.message);
        EXPECT_EQ(shownText(*d, "repeatError"), c.repeatError);
        EXPECT_EQ(exportButton(*d)->isEnabled(), c.exportEnabled);
    }
}

TEST_F(ExportDialogTest, NoChatTickedAsksForOneBeforeAnyFolder)
{
    auto d = open(std::nullopt);
    EXPECT_TRUE(d->ticked().isEmpty());
    // Valid passwords enable the button, which leaves the missing chat as the only reason for the
    // refusal.
    typePasswords(*d, PASSWORD, PASSWORD);
    exportButton(*d)->click();
    EXPECT_EQ(shownText(*d, "error"), u"Scegli almeno una chat."_s);
    // The check for a ticked chat comes before the folder question, so the user is not asked for a
    // folder in vain.
    EXPECT_EQ(folderQuestions, 0);
    EXPECT_EQ(d->view(), ExportDialog::View::Form);
}

TEST_F(ExportDialogTest, ExportsTwoChatsThatTheToolVerifiesAndOpens)
{
    // Marks where the log stands now, so the checks at the end look only at what this export
    // wrote.
    const qint64 logStart = TestSupport::logLength();
    auto d = open(GROUP_CHAT);
    tick(*d, PEOPLE_CHAT);
    typePasswords(*d, PASSWORD, PASSWORD);
    exportButton(*d)->click();
    // Waits for the export view to end, not for success: a failed export then stops the wait
    // early, and the next line prints its error.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return d->view() != ExportDialog::View::Exporting; }, EXPORT_DEADLINE));
    ASSERT_EQ(d->view(), ExportDialog::View::Done) << shownText(*d, "error").toStdString();
    EXPECT_EQ(d->outputFolder(), folder);

    const QStringList files = filesIn(folder);
    // Two chats give four files: a chat file and its report for each.
    ASSERT_EQ(files.size(), 4) << files.join(u", "_s).toStdString();
    // A chat name, a date and a time with a dot, for instance "Famiglia 2025-03-05 18.04.qvchat".
    static const QRegularExpression chatName(uR"(^.+ \d{4}-\d\d-\d\d \d\d\.\d\d\.qvchat$)"_s);
    int chats = 0;
    for (const QString& name : files) {
        if (!name.endsWith(u".qvchat"_s))
            continue;
        ++chats;
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(chatName.match(name).hasMatch());
        const QString chatFile = QDir(folder).filePath(name);
        const QString report = Pc::Qvchat::reportFileFor(chatFile);
        ASSERT_TRUE(QFileInfo::exists(report));
        EXPECT_EQ(runTool({u"qvchat-verify"_s, chatFile, report}).exitCode, 0);
        // A folder of its own for each chat, aperta-1 and aperta-2, so that the files of one are
        // not counted with the other's.
        const QString out = data.folder(u"aperta-"_s + QString::number(chats));
        const ToolRun opened = runTool({u"qvchat-open"_s, chatFile, u"--out"_s, out});
        EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();
        EXPECT_TRUE(opened.output.contains(u"Pixel 7"_s));
        // The three attachments must agree in two places: the files the tool unpacks into "m" and
        // the count written in the report.
        if (name.startsWith(u"Famiglia "_s)) {
            EXPECT_EQ(filesIn(QDir(out).filePath(u"m"_s)).size(), 3);
            EXPECT_TRUE(TestSupport::readFile(report).contains("Allegati inclusi (foto, vocali, video, documenti): 3"));
        }
    }
    EXPECT_EQ(chats, 2);
    EXPECT_TRUE(TestSupport::logContains(u"Esportate 2 chat in "_s + folder, logStart));
    // The log names the folder and the number of chats but must not contain the password.
    EXPECT_FALSE(TestSupport::logContains(PASSWORD, logStart));
}

TEST_F(ExportDialogCancelTest, ACancelledChatLeavesNothingAndEarlierChatsStayWhole)
{
    // A stop in the first chat leaves 0 files. A stop in the second leaves 2, the chat file and
    // the report of the first chat, which was already complete.
    const struct {
        int cancelAtChat;
        int filesLeft;
    } cases[] = {{1, 0}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelAtChat);
        // A new folder for each case, so that files left by one do not count in the next.
        folder = data.folder(u"annullata-"_s + QString::number(c.cancelAtChat));
        auto d = open(GROUP_CHAT);
        tick(*d, PEOPLE_CHAT);
        typePasswords(*d, PASSWORD, PASSWORD);
        exportButton(*d)->click();
        // The job must exist as soon as the click returns, since the lines below connect to it or
        // stop it.
        ASSERT_NE(d->job(), nullptr);
        auto* stop = d->findChild<QPushButton*>(u"stopExport"_s);
        if (c.cancelAtChat == 1)
            stop->click();
        else
            QObject::connect(d->job(), &Pc::Qvchat::ChatExportJob::chatStarted, stop, [stop](int number) {
                if (number == 2)
                    stop->click();
            });
        // The job pointer becomes null once the export has ended, so the folder is examined only
        // after that.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return d->job() == nullptr; }, EXPORT_DEADLINE));
        EXPECT_EQ(d->view(), ExportDialog::View::Form);
        EXPECT_EQ(shownText(*d, "error"), u"Esportazione annullata: nella cartella non è rimasto nessun file a metà."_s);
        const QStringList left = filesIn(folder);
        EXPECT_EQ(left.size(), c.filesLeft) << left.join(u", "_s).toStdString();
        for (const QString& name : left) {
            if (!name.endsWith(u".qvchat"_s))
                continue;
            const QString chatFile = QDir(folder).filePath(name);
            // Counting files is not enough: the chat that stayed must still match its report.
            EXPECT_EQ(runTool({u"qvchat-verify"_s, chatFile, Pc::Qvchat::reportFileFor(chatFile)}).exitCode, 0);
        }
    }
}

TEST_F(ExportDialogCancelTest, ClosingDuringTheExportStopsItFirst)
{
    // Only the viewed chat is exported here, so an empty folder at the end is the right result of
    // a stop in the middle.
    auto d = open(GROUP_CHAT);
    typePasswords(*d, PASSWORD, PASSWORD);
    exportButton(*d)->click();
    d->reject();
    EXPECT_TRUE(d->isVisible()); // until the export has cleaned up
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !d->isVisible(); }, EXPORT_DEADLINE));
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST_F(ExportDialogShots, FormProgressAndDone)
{
    auto d = open(GROUP_CHAT);
    tick(*d, PEOPLE_CHAT);
    // A weak password and a repeat without its last letter bring both kinds of message into the
    // first picture.
    typePasswords(*d, u"P4ssw0rd!x9Z"_s, u"P4ssw0rd!x9"_s);
    UiTest::shoot(d.get(), u"export-dialog-form"_s);
    typePasswords(*d, PASSWORD, PASSWORD);
    exportButton(*d)->click();
    // The view changes within the click itself, so the progress picture can be taken without
    // waiting.
    EXPECT_EQ(d->view(), ExportDialog::View::Exporting);
    UiTest::shoot(d.get(), u"export-dialog-progress"_s);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return d->view() == ExportDialog::View::Done; }, EXPORT_DEADLINE));
    UiTest::shoot(d.get(), u"export-dialog-done"_s);
}
