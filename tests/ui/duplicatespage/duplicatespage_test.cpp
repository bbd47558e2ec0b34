/*
 * Runs the duplicates page inside the real home window, on a phone backup folder filled with small
 * made-up files. Each test writes its files first, then opens the page through the Backup section
 * and starts a search with a click. The search runs in the background, so the helpers wait on the
 * controller's state and only then settle events and look at the widgets. To look at a search
 * while it runs, a test takes all its file handles beforehand and gives them back later. Groups
 * are compared as sets of relative paths, in one test also with those of the jdupes tool when it
 * is installed.
 */
#include "pc/ui/duplicatespage/duplicatespage.h"

#include "core/format.h"
#include "core/transfer/backupstore.h"
#include "pc/duplicates/keeperof.h"
#include "pc/ui/duplicatespage/dupgrouplist.h"
#include "pc/ui/duplicatespage/dupgroupmodel.h"
#include "pc/ui/pchome.h"
#include "pc/ui/percentbar.h"
#include "tests/pc/duplicates/duptree.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/support/rawtlsclient.h"
#include "tests/ui/uitestsupport.h"

#include <QComboBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;
using DupTest::pattern;
using Pc::Duplicates::DupGroup;
using Pc::Duplicates::KeepRule;
using Pc::Screens::PageKind;
using Pc::Screens::Section;
using Pc::Ui::DupGroupModel;
using Pc::Ui::DuplicatesPage;
using Pc::Ui::PcHome;

namespace {

const QString REMOVED = Core::Transfer::REMOVED_DUPLICATES_FOLDER;
// These Italian button texts are how the tests find the buttons. The move button exists only while
// there are groups to move, so its absence also tells that no results are shown.
const QString SEARCH = u"Cerca i duplicati"_s;
const QString OPEN_REMOVED = u"Apri la cartella dei duplicati rimossi"_s;
const QString MOVE = u"Sposta i doppioni in \"Duplicati rimossi\""_s;

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(9, 0));
}

using Groups = std::set<std::set<QString>>;

class DuplicatesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's own paired phones are cleared so that exactly one phone is known; the
        // tests that need the phone choice add a second one.
        f.start();
        f.controller->phones().recordForTests().pairedPhones.clear();
        f.addPhone(u"Pixel 8"_s, u"AA"_s);
    }

    QString phoneDir(const QString& phone = u"Pixel 8"_s) const
    {
        // The folder name goes through safeFolderName, so the tests write where the program's own
        // naming puts that phone's backup.
        return QDir(f.backupDir).filePath(Core::Transfer::safeFolderName(phone));
    }

    void write(const QString& relative, const QByteArray& bytes, const QDateTime& modified = day(2024, 1, 1),
               const QString& phone = u"Pixel 8"_s) const
    {
        const QString path = QDir(phoneDir(phone)).filePath(relative);
        // Parent folders are made as needed, so callers can give any relative path.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // The bytes must reach the file before its time is set, or writing them out on closing
        // would replace the given time with the current one and upset the rules that go by age.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // A photo three times (the camera copy newest but best placed), a document twice, a
    // stranger of the same size, a unique file, two empty files and an earlier removed copy.
    void writeFixture() const
    {
        // The photo has two copies too many and the document one, so 2 × 20,000 + 5,000 = 45,000
        // bytes can be freed. The tests below rely on this sum.
        const QByteArray photo = pattern(20'000, 1), doc = pattern(5'000, 2);
        write(u"DCIM/Camera/IMG_1.jpg"_s, photo, day(2024, 5, 1));
        write(u"Pictures/IMG_1 copia.jpg"_s, photo, day(2023, 1, 1));
        write(u"Download/IMG_1.jpg"_s, photo, day(2024, 6, 1));
        write(u"Documents/fattura.pdf"_s, doc, day(2024, 1, 1));
        write(u"Download/fattura.pdf"_s, doc, day(2022, 1, 1));
        // As long as the document but with other content, so equal size alone must not make a
        // group.
        write(u"Music/canzone.mp3"_s, pattern(5'000, 3));
        write(u"Movies/video.mp4"_s, pattern(70'000, 4));
        // Empty files are equal to each other but must not form a group, as there is nothing to
        // free.
        write(u"Download/vuoto1.txt"_s, {});
        write(u"Download/vuoto2.txt"_s, {});
        // These 1,000 bytes are the size the page shows for the removed folder before anything is
        // moved.
        write(REMOVED + u"/Download/vecchio.jpg"_s, pattern(1'000, 5));
    }

    DuplicatesPage* open()
    {
        // Replaces the window of an earlier call, so a page returned before is no longer valid.
        home = std::make_unique<PcHome>(*f.controller, [](bool) {});
        home->resize(1120, 900);
        home->show();
        // The navigation is a coroutine and has to finish first, since the duplicates page is
        // opened from within the Backup section.
        QCoro::waitFor(home->navigation().goTo(Section::Backup));
        home->navigation().openDuplicates();
        UiTest::settle();
        auto* page = qobject_cast<DuplicatesPage*>(home->page());
        // EXPECT and not ASSERT, because a function that returns a value cannot use the latter;
        // callers check for null themselves.
        EXPECT_NE(page, nullptr);
        if (page) {
            // The removed folder is measured in the background. Waiting for it here lets the tests
            // read its size on the button straight away.
            EXPECT_TRUE(TestSupport::waitUntil([page] { return page->controller().removedSize().has_value(); },
                                               UiTest::DEADLINE));
        }
        return page;
    }

    static QAbstractButton* buttonStartingWith(const QWidget* root, const QString& text)
    {
        // Compares only the beginning, since the button for the removed folder has its size added
        // in brackets, and skips hidden buttons.
        for (auto* b : root->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text().startsWith(text))
                return b;
        return nullptr;
    }

    static QComboBox* ruleCombo(const QWidget* root)
    {
        // Told apart from the phone choice by its four entries, one per rule. A fixture with four
        // phones would make the two ambiguous.
        return UiTest::findVisibleWhere<QComboBox>(root, [](const QComboBox* c) { return c->count() == 4; });
    }

    static bool searchDone(DuplicatesPage* page)
    {
        // Not being busy is also true before the search starts, so the groups must be there as
        // well. A search that finds nothing still sets them, to an empty list.
        return !page->controller().busy() && page->controller().groups().has_value();
    }

    static void search(DuplicatesPage* page)
    {
        auto* start = UiTest::findByText(page, SEARCH);
        ASSERT_NE(start, nullptr);
        start->click();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(TestSupport::waitUntil([page] { return searchDone(page); }, UiTest::DEADLINE));
        UiTest::settle();
    }

    // Every file handle of a page's search held by the test, so that its hashing waits;
    // given back at release() or when the hold ends, whatever failed meanwhile.
    class SearchHold {
    public:
        // Has to be created before the search starts, so that the hashing finds no free handle.
        // The budget is shared, not borrowed, and so outlives the page if the page is closed
        // during the hold.
        explicit SearchHold(DuplicatesPage* page) : m_budget(page->controller().searchBudget())
        {
            m_budget->acquire(m_budget->limit());
        }
        ~SearchHold() { release(); }
        void release()
        {
            // The flag is cleared on the first call, so an explicit release followed by the
            // destructor gives the handles back only once.
            if (std::exchange(m_held, false))
                m_budget->release(m_budget->limit());
        }
        // True while a search, or its page, still holds the budget.
        bool sharedWithASearch() const { return m_budget.use_count() > 1; }

    private:
        std::shared_ptr<Pc::Duplicates::OpenFileBudget> m_budget;
        bool m_held = true;
    };

    // Clicks the search; true once it runs.
    static bool startSearch(DuplicatesPage* page)
    {
        UiTest::findByText(page, SEARCH)->click();
        // Meant for use under a SearchHold: with the hashing blocked, progress stays at 0 until
        // the wait sees it, while a free search could pass that value between two looks.
        const bool running = TestSupport::waitUntil([page] { return page->controller().progress() == 0.0; },
                                                    UiTest::DEADLINE);
        UiTest::settle();
        return running;
    }

    static Groups shownGroups(const DupGroupModel& model)
    {
        Groups groups;
        // Sets within a set, so neither the order of the groups nor that of the paths within a
        // group matters.
        for (int row = 0; row < model.rowCount(); ++row) {
            const QStringList paths = model.index(row).data(DupGroupModel::PathsRole).toStringList();
            groups.insert(std::set<QString>(paths.begin(), paths.end()));
        }
        return groups;
    }

    // Declared before the window because members are destroyed in reverse order: the window refers
    // to this fixture's controller and has to go first.
    ScreenFixture f;
    std::unique_ptr<PcHome> home;
};

// jdupes' groups of the folder, as relative paths; none when jdupes is not installed.
std::optional<Groups> jdupesGroups(const QString& folder)
{
    const QString jdupes = QStandardPaths::findExecutable(u"jdupes"_s);
    // An absent tool gives no value, which is not the same as an empty set of groups.
    if (jdupes.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(jdupes, {u"-r"_s, u"-q"_s, folder});
    EXPECT_TRUE(p.waitForFinished(60'000));
    Groups groups;
    std::set<QString> current;
    // The tool prints one path per line and an empty line after each group.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        if (line.isEmpty()) {
            // Stores the finished group and empties the collecting set in one step; repeated empty
            // lines add nothing.
            if (!current.empty())
                groups.insert(std::exchange(current, {}));
            continue;
        }
        // Made relative to the folder so that the paths compare with those of the page's model.
        current.insert(QDir(folder).relativeFilePath(line));
    }
    // Keeps a last group that no empty line has closed.
    if (!current.empty())
        groups.insert(current);
    return groups;
}

TEST_F(DuplicatesPageTest, SearchShowsTheGroupsThatJdupesFinds)
{
    writeFixture();
    // jdupes knows nothing of "Duplicati rimossi": it is compared before that folder exists.
    QDir(QDir(phoneDir()).filePath(REMOVED)).removeRecursively();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    // The first visible combo box is the rule choice itself, so no phone choice stands before it.
    EXPECT_EQ(UiTest::findVisible<QComboBox>(page), ruleCombo(page)) << "one phone: no phone choice";
    search(page);
    const Groups expected = {{u"DCIM/Camera/IMG_1.jpg"_s, u"Download/IMG_1.jpg"_s, u"Pictures/IMG_1 copia.jpg"_s},
                             {u"Documents/fattura.pdf"_s, u"Download/fattura.pdf"_s}};
    EXPECT_EQ(shownGroups(page->groupModel()), expected);
    // By default jdupes also leaves out empty files, so both sides agree on the two in the
    // fixture.
    if (const auto reference = jdupesGroups(phoneDir()))
        EXPECT_EQ(shownGroups(page->groupModel()), *reference);
    else
        std::cout << "jdupes is not installed: comparison skipped\n";
    const QStringList texts = UiTest::visibleTexts(page);
    // Three copies too many in two groups: two of the photo and one of the document, 45,000 bytes
    // together.
    EXPECT_TRUE(texts.contains(u"Trovati 3 doppioni in 2 gruppi: si liberano %1."_s.arg(Core::formatBytes(45'000))))
        << texts.join(u'\n').toStdString();
    EXPECT_NE(UiTest::findByText(page, MOVE), nullptr);
}

TEST_F(DuplicatesPageTest, TheRuleMovesOnlyTheKeptMarks)
{
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    search(page);
    const DupGroupModel& model = page->groupModel();
    // Copied before any rule is chosen, to show later that the rule changes only which file is
    // kept and not what was found.
    const QList<DupGroup> groups = *page->controller().groups();
    const Groups before = shownGroups(model);
    // Changing the rule may update rows but not reset the model, which would make the view rebuild
    // everything it shows.
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, page, [&resets] { ++resets; });
    // All copies in a group have the same size, so Smallest and Largest both end in a tie, which
    // goes to the better placed file: the camera folder, then Documents. Newest and Oldest follow
    // the dates of the fixture. Oldest is the rule the page starts with, so coming last makes it a
    // real change too.
    const struct {
        KeepRule rule;
        QStringList kept; // per group, in the order found
    } cases[] = {
        {KeepRule::Newest, {u"Download/IMG_1.jpg"_s, u"Documents/fattura.pdf"_s}},
        {KeepRule::Smallest, {u"DCIM/Camera/IMG_1.jpg"_s, u"Documents/fattura.pdf"_s}},
        {KeepRule::Largest, {u"DCIM/Camera/IMG_1.jpg"_s, u"Documents/fattura.pdf"_s}},
        {KeepRule::Oldest, {u"Pictures/IMG_1 copia.jpg"_s, u"Download/fattura.pdf"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Pc::Duplicates::keepRuleName(c.rule).toStdString());
        auto* combo = ruleCombo(page);
        ASSERT_NE(combo, nullptr);
        // The rule's number is used as the combo index, so the entries must be in the order of the
        // enum.
        const int index = int(c.rule);
        combo->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand.
        emit combo->activated(index);
        UiTest::settle();
        EXPECT_EQ(page->controller().rule(), c.rule);
        QStringList kept;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex i = model.index(row);
            // The kept mark is an index into the row's own paths. If it were out of range, value()
            // would give an empty string and the comparison below would fail without a crash.
            kept.append(i.data(DupGroupModel::PathsRole).toStringList().value(i.data(DupGroupModel::KeptRole).toInt()));
            EXPECT_EQ(kept.last(), Pc::Duplicates::keeperOf(groups[row], c.rule).path);
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(shownGroups(model), before) << "same groups, no new search";
        EXPECT_EQ(*page->controller().groups(), groups);
    }
    EXPECT_EQ(resets, 0);
}

TEST_F(DuplicatesPageTest, RemovalMovesTheCopiesWithTheirPathsAndUpdatesTheSize)
{
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(buttonStartingWith(page, OPEN_REMOVED), nullptr);
    EXPECT_EQ(buttonStartingWith(page, OPEN_REMOVED)->text(),
              OPEN_REMOVED + u" ("_s + Core::formatBytes(1'000) + u")"_s);
    search(page);
    auto* move = UiTest::findByText(page, MOVE);
    ASSERT_NE(move, nullptr);
    move->click();
    // The message appears when the move is over, so the files are looked at only after that.
    ASSERT_TRUE(TestSupport::waitUntil([page] { return page->controller().message().has_value(); }, UiTest::DEADLINE));
    UiTest::settle();

    // With the starting rule the oldest file of each group stays. The others keep their folders
    // below the removed one, so two copies with the same name do not collide.
    for (const QString& moved : {u"DCIM/Camera/IMG_1.jpg"_s, u"Download/IMG_1.jpg"_s, u"Documents/fattura.pdf"_s}) {
        SCOPED_TRACE(moved.toStdString());
        EXPECT_FALSE(QFileInfo::exists(QDir(phoneDir()).filePath(moved)));
        EXPECT_TRUE(QFileInfo(QDir(phoneDir()).filePath(REMOVED + u'/' + moved)).isFile());
    }
    for (const QString& kept : {u"Pictures/IMG_1 copia.jpg"_s, u"Download/fattura.pdf"_s})
        EXPECT_TRUE(QFileInfo::exists(QDir(phoneDir()).filePath(kept)));
    const QString message =
        u"Spostati 3 doppioni (%1) nella cartella \"Duplicati rimossi\". Se ti servono, li trovi lì."_s.arg(
            Core::formatBytes(45'000));
    const QStringList texts = UiTest::visibleTexts(page);
    EXPECT_TRUE(texts.contains(message)) << texts.join(u'\n').toStdString();
    EXPECT_NE(UiTest::findByText(page, u"Apri cartella"_s), nullptr);
    // The 1,000 bytes already there plus the 45,000 moved make 46,000, so the size is measured
    // again after the move.
    EXPECT_EQ(buttonStartingWith(page, OPEN_REMOVED)->text(),
              OPEN_REMOVED + u" ("_s + Core::formatBytes(46'000) + u")"_s);
    EXPECT_EQ(UiTest::findByText(page, MOVE), nullptr) << "the groups are gone";
    EXPECT_FALSE(page->groupList()->isVisible());
}

TEST_F(DuplicatesPageTest, TheReceiverAnswersAndTheControlsWaitWhileTheSearchRuns)
{
    // A second phone makes the phone choice appear, so both combo boxes can be checked.
    f.addPhone(u"Galaxy S22+"_s, u"BB"_s);
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    SearchHold hold(page);
    ASSERT_TRUE(startSearch(page));

    TestSupport::RawTlsClient client;
    // A real request to the receiver's port, made while the hashing is held, so the search cannot
    // have ended before the answer arrives.
    ASSERT_TRUE(client.connectTo(f.controller->port(), QHostAddress::LocalHost, {}, UiTest::DEADLINE));
    client.send("GET /api/localsend/v2/info HTTP/1.1\r\nHost: pc\r\n\r\n");
    const auto info = client.readResponse(UiTest::DEADLINE);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    EXPECT_TRUE(page->controller().busy()) << "answered while the search runs";

    const auto* bar = UiTest::findVisible<Pc::Ui::PercentBar>(page);
    ASSERT_NE(bar, nullptr);
    // No file can be hashed during the hold, so the bar has to stand at zero.
    EXPECT_EQ(bar->percentText(), u"0%"_s);
    const auto combos = page->findChildren<QComboBox*>();
    EXPECT_EQ(combos.size(), 2);
    for (const QComboBox* combo : combos) {
        EXPECT_TRUE(combo->isVisible());
        EXPECT_FALSE(combo->isEnabled());
    }
    EXPECT_FALSE(UiTest::findByText(page, SEARCH)->isEnabled());
    // The first visible tool button is the way back.
    EXPECT_FALSE(UiTest::findVisible<QToolButton>(page)->isEnabled()) << "no way back while busy";
    // Opening the removed folder does not touch the search, so it stays available.
    EXPECT_TRUE(buttonStartingWith(page, OPEN_REMOVED)->isEnabled());

    hold.release();
    ASSERT_TRUE(TestSupport::waitUntil([page] { return searchDone(page); }, UiTest::DEADLINE));
    UiTest::settle();
    EXPECT_EQ(UiTest::findVisible<Pc::Ui::PercentBar>(page), nullptr);
    // The same combo box objects are checked again after the search, so the page has to enable
    // them and not build new ones.
    for (const QComboBox* combo : combos)
        EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(UiTest::findByText(page, MOVE)->isEnabled());
}

TEST_F(DuplicatesPageTest, ResultTextsAndTheCapOnCards)
{
    // At most 100 groups get a card. With 150 the summary still counts them all, and a line names
    // the 50 left out.
    const struct {
        const char* name;
        int pairs;
        QString summaryStart;
        int cards;
        QString more; // empty: no line
    } cases[] = {
        {"nothing", 0, u"Nessun duplicato trovato."_s, 0, {}},
        {"150 groups", 150, u"Trovati 150 doppioni in 150 gruppi"_s, 100, u"…e altri 50 gruppi."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one test and share the folder, so the files of the first are removed
        // before the second.
        QDir(phoneDir()).removeRecursively();
        // A file without a copy, so the search has something to go through even when no pairs are
        // written.
        write(u"Documents/solo.txt"_s, pattern(10, 9));
        for (int i = 0; i < c.pairs; ++i) {
            // Each pair has its own length, from 100 to 249 bytes, so the pairs cannot run
            // together into larger groups.
            write(u"DCIM/a%1.jpg"_s.arg(i), pattern(100 + i, i));
            write(u"Pictures/b%1.jpg"_s.arg(i), pattern(100 + i, i));
        }
        auto* page = open();
        ASSERT_NE(page, nullptr);
        search(page);
        const QStringList texts = UiTest::visibleTexts(page);
        // Only the beginning is compared, since the summary goes on with the size that can be
        // freed.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
            return t.startsWith(c.summaryStart);
        })) << texts.join(u'\n').toStdString();
        EXPECT_EQ(page->groupModel().rowCount(), c.cards);
        EXPECT_EQ(page->groupList()->isVisible(), c.cards > 0);
        EXPECT_EQ(UiTest::findByText(page, MOVE) != nullptr, c.cards > 0);
        EXPECT_EQ(texts.contains(c.more), !c.more.isEmpty());
    }
}

TEST_F(DuplicatesPageTest, AnotherPhoneDropsTheResultsAndBackLeavesThePage)
{
    f.addPhone(u"Galaxy S22+"_s, u"BB"_s);
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    search(page);
    // Two phones give two entries, while the rule choice has four.
    auto* phones = UiTest::findVisibleWhere<QComboBox>(page, [](const QComboBox* c) { return c->count() == 2; });
    ASSERT_NE(phones, nullptr);
    EXPECT_EQ(phones->currentText(), u"Pixel 8"_s);
    phones->setCurrentIndex(1);
    // Sent by hand for the same reason as with the rules: setting the index in code does not count
    // as a user's choice.
    emit phones->activated(1);
    UiTest::settle();
    EXPECT_EQ(page->controller().phone(), u"Galaxy S22+"_s);
    EXPECT_EQ(UiTest::findByText(page, MOVE), nullptr);
    EXPECT_FALSE(page->groupList()->isVisible());
    // The other phone has no files at all, and its removed folder is measured anew in the
    // background, so the zero arrives a little later.
    EXPECT_TRUE(TestSupport::waitUntil([page] { return page->controller().removedSize() == 0; }, UiTest::DEADLINE));

    UiTest::findVisible<QToolButton>(page)->click();
    UiTest::settle();
    EXPECT_FALSE(home->navigation().duplicatesOpen());
    EXPECT_EQ(home->navigation().page(), PageKind::Backup);
}

TEST_F(DuplicatesPageTest, ALanguageChangeKeepsTheResults)
{
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    search(page);
    Core::setLanguage(u"en"_s);
    UiTest::settle();
    // The pointer has to be the same, because a new page would have lost the groups and needed
    // another search.
    EXPECT_EQ(home->page(), page) << "the same page, retranslated";
    const QStringList texts = UiTest::visibleTexts(page);
    EXPECT_TRUE(texts.contains(u"Search for duplicates"_s)) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(u"Found 3 duplicates in 2 groups: %1 can be freed."_s.arg(Core::formatBytes(45'000))))
        << texts.join(u'\n').toStdString();
    EXPECT_EQ(page->groupModel().rowCount(), 2);
    // The rule's name is translated, and the choice itself stays on the starting rule.
    EXPECT_EQ(ruleCombo(page)->currentText(), u"Original file (oldest)"_s);
    Core::setLanguage(u"it"_s);
}

TEST_F(DuplicatesPageTest, LeavingTheSectionDuringASearchLetsItFinishUnseen)
{
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    SearchHold hold(page);
    ASSERT_TRUE(startSearch(page));
    // Turns null by itself when the page is destroyed, so this can be checked without touching a
    // dead object.
    QPointer<DuplicatesPage> gone(page);
    QCoro::waitFor(home->navigation().goTo(Section::Home)); // the side menu stays usable
    UiTest::settle();
    EXPECT_TRUE(gone.isNull());
    // The page is gone, so the other owner of the budget can only be the search still waiting for
    // its handles.
    EXPECT_TRUE(hold.sharedWithASearch());
    hold.release();
    // The search lets go of the budget when it ends, which is the only sign of its end once the
    // page no longer exists.
    EXPECT_TRUE(TestSupport::waitUntil([&hold] { return !hold.sharedWithASearch(); }, UiTest::DEADLINE));
    UiTest::settle();
    EXPECT_EQ(home->navigation().page(), PageKind::Home);
}

// The page before a search, with the groups found, and after the removal.
class DuplicatesPageShots : public DuplicatesPageTest {};

// Takes pictures of four states and checks only that each one was made; what they show is not
// compared with anything.
TEST_F(DuplicatesPageShots, BeforeWhileSearchingWithGroupsAndAfterRemoval)
{
    f.addPhone(u"Galaxy S22+"_s, u"BB"_s);
    writeFixture();
    auto* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(UiTest::shoot(home.get(), u"duplicati-prima"_s).isNull());
    // Keeps the search from ending while its picture is taken, so the progress bar is certain to
    // be on it.
    SearchHold hold(page);
    ASSERT_TRUE(startSearch(page));
    EXPECT_FALSE(UiTest::shoot(home.get(), u"duplicati-ricerca"_s).isNull());
    hold.release();
    ASSERT_TRUE(TestSupport::waitUntil([page] { return searchDone(page); }, UiTest::DEADLINE));
    EXPECT_FALSE(UiTest::shoot(home.get(), u"duplicati-gruppi"_s).isNull());
    UiTest::findByText(page, MOVE)->click();
    // Waits for the message, so the last picture shows the finished removal and not the move in
    // progress.
    ASSERT_TRUE(TestSupport::waitUntil([page] { return page->controller().message().has_value(); }, UiTest::DEADLINE));
    EXPECT_FALSE(UiTest::shoot(home.get(), u"duplicati-spostati"_s).isNull());
}

} // namespace
