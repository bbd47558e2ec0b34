/*
 * Runs a MessagesView over copies of messages, calls and contacts written as files, and checks the
 * words a user would read in it. All tests but the one for the backup button write a copy before
 * they build the view, then act through child widgets found by object name, type or text. A list
 * is compared as one string per row, with the lines of the row joined by line breaks. Dialogs are
 * replaced by lambdas whose answer the test sets before each click. After a new range, source,
 * phone or copy, waitSettled must succeed before the lists are read.
 */
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "tests/ui/messagesviewer/messagesviewfixture.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabBar>

using namespace Qt::StringLiterals;
using Core::Json;
using Pc::Ui::MessagesView;

namespace {

// Builds one entry of sms.json. The direction falls back to "in", so a test names it only for an
// "out" message.
Json sms(const char* address, const char* name, const char* body, qint64 date, const char* dir = "in")
{
    return {{"address", address}, {"name", name}, {"body", body}, {"date", date}, {"dir", dir}};
}

// Builds one entry of rubrica.json. The lists are taken as Json and not as string lists, so that a
// test can pass null as well as an array; the view has to cope with both.
Json contact(const char* name, Json phones, Json emails, Json sources)
{
    return {{"name", name},
            {"phones", std::move(phones)},
            {"emails", std::move(emails)},
            {"sources", std::move(sources)}};
}

Json source(const char* type)
{
    return {{"type", type}};
}

// Matches the whole text of a widget and not a part of it: "2 contatti" is not found inside "12
// contatti". A test that knows only a part of a text has to join the visible texts and search the
// result.
bool visibleText(const QWidget& root, const QString& text)
{
    return UiTest::visibleTexts(&root).contains(text);
}

} // namespace

class MessagesViewTest : public MessagesViewFixture {};

// With sms.json and chiamate.json absent, their tabs must count 0 and show the text for an empty
// list, not an error. The contacts also cover an empty array and null for a missing list of phones
// or emails.
TEST_F(MessagesViewTest, ACopyWithOnlyTheAddressBookShowsEmptyMessageAndCallListsAndTheContacts)
{
    writeCopy(u"2025-03-05 14.30"_s,
              {{u"rubrica.json"_s, json(Json::array({contact("Ada", {"333 1234567"}, Json::array(), nullptr),
                                                     contact("Ugo", nullptr, {"ugo@example.org"}, nullptr)}))}});
    auto view = makeView();
    auto* tabs = view->findChild<QTabBar*>();
    EXPECT_EQ(tabs->tabText(0), u"Messaggi (0)"_s);
    EXPECT_EQ(tabs->tabText(1), u"Chiamate (0)"_s);
    EXPECT_EQ(tabs->tabText(2), u"Rubrica (2)"_s);
    EXPECT_TRUE(visibleText(*view, u"Nessun messaggio trovato."_s));
    view->setTab(MessagesView::CallsTab);
    EXPECT_TRUE(visibleText(*view, u"Nessuna chiamata trovata."_s));
    view->setTab(MessagesView::ContactsTab);
    // With null sources a row ends after its second line, which holds the phones or, for Ugo, the
    // email alone.
    EXPECT_EQ(rows(*view, "contacts"), (QStringList{u"Ada\n333 1234567"_s, u"Ugo\nugo@example.org"_s}));
    EXPECT_TRUE(visibleText(*view, u"2 contatti"_s));
    EXPECT_EQ(UiTest::findByText(view.get(), u"Salva la rubrica (.vcf)"_s), nullptr) << "no vCard in this copy";
}

// Five SMS make two conversations. The three spellings of Ada's number, with prefix, without it
// and with other blanks, count as one, and so do TIM and tim. The third SMS has an empty name,
// which must not replace the name Ada.
TEST_F(MessagesViewTest, ConversationsGroupNumberVariantsAndKeepShortCodesApart)
{
    writeCopy(u"2025-03-05 14.30"_s,
              {{u"sms.json"_s,
                json(Json::array({sms("+39 333 1234567", "Ada", "ciao", march(3)),
                                  sms("3331234567", "Ada", "ci sei?", march(4), "out"),
                                  sms("333 123 4567", "", "sì", march(5)), sms("TIM", "", "Offerta", march(6)),
                                  sms("tim", "", "Promo", march(7))}))}});
    auto view = makeView();
    // Newest first by each conversation's first SMS; short codes by their lower-cased text.
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"TIM\nOfferta\n2"_s, u"Ada\nciao\n3"_s}));
    // TIM comes first because its first SMS is of 6 March and Ada's is of 3 March, so the thread
    // opened without a click holds the two TIM messages.
    auto* thread = view->findChild<Pc::Ui::ChatThread*>();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->messageCount(), 2) << "the first conversation is chosen";

    auto* list = view->findChild<QListView*>(u"conversations"_s);
    list->setCurrentIndex(list->model()->index(1, 0)); // as a click or an arrow key does
    UiTest::settle();
    // The thread is looked up again because choosing another conversation may put a new widget in
    // place of the old one, and the earlier pointer must not be used after that.
    thread = view->findChild<Pc::Ui::ChatThread*>();
    EXPECT_EQ(thread->messageCount(), 3);
    // "ci" is found in "ciao" and "ci sei?" but not in "sì", so Ada's count falls from 3 to 2, and
    // TIM, with "Offerta" and "Promo", leaves the list.
    search(*view, u"ci"_s);
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"Ada\nciao\n2"_s}));
    // Comparing the pointers shows that the filter was applied inside the same widget; the count
    // below is then read from a thread that still exists.
    EXPECT_EQ(view->findChild<Pc::Ui::ChatThread*>(), thread) << "a new filter of the chosen chat keeps its thread";
    EXPECT_EQ(thread->messageCount(), 2);
}

// Ada's number reads 393481234567 without its blanks, so "4812" is found although a blank splits
// it in the file. "81" is in there too, but two digits are too few for a search across blanks, and
// no name holds them. "47" finds Studio 47 through its name.
TEST_F(MessagesViewTest, SearchFindsDigitsAcrossBlanksFromThreeDigitsAndOtherwiseNamesAndTexts)
{
    writeCopy(
        u"2025-03-05 14.30"_s,
        {{u"rubrica.json"_s, json(Json::array({contact("Ada", {"+39 348 12 34 567"}, Json::array(), nullptr),
                                               contact("Studio 47", {"02 555 0101"}, Json::array(), nullptr)}))},
         {u"chiamate.json"_s,
          json(Json::array(
              {{{"number", "348 12 34 567"}, {"name", "Ada"}, {"type", "in"}, {"date", march(5)}, {"duration", 3}}}))}});
    auto view = makeView();
    // Each case gives the contact names expected in order and the number of calls expected for the
    // same query. The copy has a single call, Ada's, so that number is 0 or 1.
    const struct {
        const char* name;
        QString query;
        QStringList contacts;
        int calls;
    } cases[] = {
        {"four digits across blanks", u"4812"_s, {u"Ada"_s}, 1},
        {"digits with blanks typed", u" 3481 2 "_s, {u"Ada"_s}, 1},
        {"three digits", u"555"_s, {u"Studio 47"_s}, 0},
        {"two digits match names and texts only", u"47"_s, {u"Studio 47"_s}, 0},
        {"two digits are not looked for across blanks", u"81"_s, {}, 0},
        {"name, any case", u"ADA"_s, {u"Ada"_s}, 1},
        {"nothing", u"zzz"_s, {}, 0},
    };
    // All cases share one view, so each query also has to replace the result of the one before.
    // The search text outlasts a change of tab, which lets one query be checked on both lists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        search(*view, c.query);
        view->setTab(MessagesView::ContactsTab);
        QStringList names;
        for (const QString& row : rows(*view, "contacts"))
            names.append(row.section(u'\n', 0, 0));
        // Only the first line of each row, the name, is compared; numbers and sources are left to
        // other tests.
        EXPECT_EQ(names, c.contacts);
        // The text for an empty list must appear exactly when no contact is expected, so a
        // leftover text beside found rows fails as well.
        EXPECT_EQ(visibleText(*view, u"Nessun contatto trovato."_s), c.contacts.isEmpty());
        view->setTab(MessagesView::CallsTab);
        EXPECT_EQ(rows(*view, "calls").size(), c.calls);
    }
}

// The four SMS sit on both sides of the two midnights: 4 March 23:59, 5 March 00:00, 5 March 23:59
// and 6 March 00:00. A range from the 5th to the 5th must keep the middle two. An end taken as the
// start of that day would lose the one at 23:59.
TEST_F(MessagesViewTest, ARangeFromTheFifthToTheFifthShowsTheWholeFifthAndClears)
{
    writeCopy(u"2025-03-05 14.30"_s,
              {{u"sms.json"_s, json(Json::array({sms("+39 333 1", "Ada", "il 4", march(4, 23, 59)),
                                                 sms("+39 333 1", "Ada", "il 5", march(5, 0, 0)),
                                                 sms("+39 333 1", "Ada", "a mezzanotte", march(5, 23, 59)),
                                                 sms("+39 333 1", "Ada", "il 6", march(6, 0, 0))}))}});
    auto view = makeView();
    // offered records the range the view hands to the dialog, and answer is what the dialog gives
    // back. The lambda captures both by reference, so assigning answer later changes what the next
    // click gets.
    std::optional<Pc::Messages::DateRange> offered;
    std::optional<Pc::Messages::DateRange> answer = Pc::Messages::DateRange{QDate(2025, 3, 5), QDate(2025, 3, 5)};
    view->setAskRange([&](QWidget*, const std::optional<Pc::Messages::DateRange>& current) {
        offered = current;
        return answer;
    });
    auto* dates = view->findChild<QPushButton*>(u"dateRange"_s);
    EXPECT_EQ(dates->text(), u"Tutte le date"_s);
    dates->click();
    ASSERT_TRUE(waitSettled(*view));
    // No range was set before the first click, so the dialog must be offered none. The second
    // click must be offered the range now in force.
    EXPECT_FALSE(offered.has_value());
    EXPECT_EQ(dates->text(), u"05/03/2025 – 05/03/2025"_s);
    // The row shows the first message inside the range, "il 5", and counts only the two that are
    // left.
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"Ada\nil 5\n2"_s}));
    EXPECT_EQ(view->findChild<Pc::Ui::ChatThread*>()->messageCount(), 2);

    answer.reset(); // cancelled: the range stays
    dates->click();
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_TRUE(offered.has_value());
    EXPECT_EQ(dates->text(), u"05/03/2025 – 05/03/2025"_s);

    auto* clear = view->findChild<QPushButton*>(u"clearRange"_s);
    // The clear button shows only while a range is set; it must vanish once clicked, when all four
    // messages are back.
    ASSERT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), u"Tutte le date"_s);
    clear->click();
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"Ada\nil 4\n4"_s}));

    // An empty optional means cancelled and keeps the range, so "no limits" needs a value of its
    // own, allDates. Here no range is set, and the label has to stay as it is.
    answer = Pc::Ui::allDates; // the dialog's "Tutte le date" clears too
    dates->click();
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_EQ(dates->text(), u"Tutte le date"_s);
}

// The lengths sit at the edges of the format: 0 and null show none, 59 stays "59 s", 60 becomes "1
// min 0 s" and 125 becomes "2 min 5 s". A name that is null, empty or absent leaves the number
// alone on the first line. "voicemail" has no word of its own and shows as "Chiamata".
TEST_F(MessagesViewTest, CallsShowTheirKindLengthNameAndDate)
{
    writeCopy(
        u"2025-03-05 14.30"_s,
        {{u"chiamate.json"_s,
          json(Json::array(
              {{{"number", "+39 333 1234567"}, {"name", "Ada"}, {"type", "in"}, {"date", march(5, 9, 7)}, {"duration", 0}},
               {{"number", "02 555 0101"}, {"name", nullptr}, {"type", "out"}, {"date", march(5, 10)}, {"duration", 125}},
               {{"number", "0444"}, {"name", ""}, {"type", "missed"}, {"date", march(6)}, {"duration", nullptr}},
               {{"number", "1"}, {"type", "rejected"}, {"date", march(6)}, {"duration", 59}},
               {{"number", "2"}, {"type", "blocked"}, {"date", march(6)}, {"duration", 1}},
               {{"number", "3"}, {"type", "voicemail"}, {"date", march(6)}, {"duration", 60}}}))}});
    auto view = makeView();
    view->setTab(MessagesView::CallsTab);
    // The rows keep the order of the file, with 5 March before 6 March. The dates given without an
    // hour read 12:00, the hour march falls back to.
    EXPECT_EQ(rows(*view, "calls"),
              (QStringList{u"Ada  ·  +39 333 1234567\nRicevuta\n05/03/2025 09:07"_s,
                           u"02 555 0101\nEffettuata · 2 min 5 s\n05/03/2025 10:00"_s,
                           u"0444\nPersa\n06/03/2025 12:00"_s, u"1\nRifiutata · 59 s\n06/03/2025 12:00"_s,
                           u"2\nBloccata · 1 s\n06/03/2025 12:00"_s, u"3\nChiamata · 1 min 0 s\n06/03/2025 12:00"_s}));
    EXPECT_EQ(view->findChild<QTabBar*>()->tabText(1), u"Chiamate (6)"_s);
}

TEST_F(MessagesViewTest, AContactFromBothWhatsAppAppsListsWhatsAppOnceAndFiltersBySource)
{
    writeCopy(u"2025-03-05 14.30"_s,
              {{u"rubrica.json"_s,
                json(Json::array(
                    {contact("Ada", {"333 1234567", "+39 333 1234567", "3331234567"}, {"ada@example.org"},
                             {source("com.whatsapp"), source("com.whatsapp.w4b"), source("org.telegram.messenger")}),
                     contact("Bruno", {"02 555"}, Json::array(), {source("com.google")}),
                     contact("", Json::array(), Json::array(), nullptr)}))}});
    auto view = makeView();
    view->setTab(MessagesView::ContactsTab);
    EXPECT_EQ(rows(*view, "contacts"),
              (QStringList{u"Ada\n333 1234567  ·  +39 333 1234567  ·  ada@example.org\nWhatsApp · Telegram"_s,
                           u"Bruno\n02 555\ngoogle"_s, u"(senza nome)\n"_s}));
    auto* sources = view->findChild<QComboBox*>(u"sources"_s);
    QStringList choices;
    for (int i = 0; i < sources->count(); ++i)
        choices.append(sources->itemText(i));
    EXPECT_EQ(choices, (QStringList{u"Tutti i contatti"_s, u"Telegram"_s, u"WhatsApp"_s, u"google"_s}));
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it itself. Index 2 is WhatsApp, which only Ada has; index 0 lifts the filter.
    emit sources->activated(2);
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_EQ(rows(*view, "contacts").size(), 1);
    EXPECT_TRUE(visibleText(*view, u"1 contatti"_s));
    emit sources->activated(0);
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_TRUE(visibleText(*view, u"3 contatti"_s));
}

// Covers a cancelled dialog, a file that is replaced, a target that cannot be written and a phone
// without copies, one after another on the same view.
TEST_F(MessagesViewTest, TheVCardIsSavedWholeWhereTheUserChoosesAndOnlyWhenTheCopyHasOne)
{
    // The 20000 cards come to about 1.1 million bytes, so a save that stopped after its first read
    // would fail the comparison below.
    QByteArray vcard;
    for (int i = 0; i < 20000; ++i) // several read chunks
        vcard += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contatto " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    // The phone's name holds slashes and "..", which would change the folder if it went into the
    // proposed path as it is.
    writeCopy(u"2025-03-05 14.30"_s, {{u"rubrica.json"_s, "[]"}, {u"rubrica.vcf"_s, vcard}}, u"Ada/../Tel"_s);
    auto view = makeView({u"Ada/../Tel"_s, u"Altro"_s});
    view->setTab(MessagesView::ContactsTab);
    auto* save = UiTest::findByText(view.get(), u"Salva la rubrica (.vcf)"_s);
    ASSERT_NE(save, nullptr);

    QString title;
    QString proposed;
    QString answer;
    view->setAskSavePath([&](QWidget*, const QString& t, const QString& p) {
        title = t;
        proposed = p;
        return answer;
    });
    save->click(); // cancelled
    EXPECT_EQ(title, u"Salva la rubrica"_s);
    EXPECT_EQ(QFileInfo(proposed).fileName(), u"Rubrica "_s + Core::Transfer::safeFolderName(u"Ada/../Tel"_s) + u".vcf"_s)
        << "the phone's name never leaves the proposed folder";
    EXPECT_FALSE(QFileInfo(proposed).fileName().contains(u'/'));
    // Cancelling must be silent: neither a success nor an error is reported.
    EXPECT_TRUE(messages.isEmpty());

    QTemporaryDir target;
    answer = target.filePath(u"rubrica salvata.vcf"_s);
    // The target exists already, so the save must replace its content, and the old word must not
    // remain in it.
    TestSupport::writeFile(answer, "vecchio");
    save->click();
    QFile saved(answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), vcard);
    EXPECT_EQ(messages, QStringList{u"Rubrica salvata."_s});

    // The folder "manca" does not exist, so opening the target fails. The view must report that as
    // a second message and leave no file behind.
    answer = target.filePath(u"manca/rubrica.vcf"_s);
    save->click();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.last().startsWith(u"Non riesco a salvare la rubrica: "_s)) << messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(answer));

    // The other phone has no copies: nothing to save, and the empty state.
    auto* phones = view->findChild<QComboBox*>(u"phones"_s);
    ASSERT_NE(phones, nullptr);
    emit phones->activated(1);
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_EQ(UiTest::findByText(view.get(), u"Salva la rubrica (.vcf)"_s), nullptr);
    EXPECT_TRUE(
        UiTest::visibleTexts(view.get()).join(u'\n').contains(u"Ancora nessuna copia di SMS, chiamate e rubrica."_s));
}

// Markup is put into each field a phone can fill, including its own name, and must come back
// character by character. If a widget read it as rich text, the tags would vanish or an image
// would be loaded.
TEST_F(MessagesViewTest, PhoneTextsHoldingMarkupShowLiterally)
{
    const char* markup = "<b>x</b>";
    const char* image = "<img src=\"file:///etc/passwd\">";
    writeCopy(u"2025-03-05 14.30"_s,
              {{u"sms.json"_s, json(Json::array({sms("<i>333</i>", markup, image, march(5))}))},
               {u"chiamate.json"_s,
                json(Json::array({{{"number", image}, {"name", markup}, {"type", "in"}, {"date", march(5)}}}))},
               {u"rubrica.json"_s,
                json(Json::array({contact(markup, {image}, {"<a href='x'>m</a>"}, {source("<b>app</b>")})}))}},
              QString::fromLatin1(markup));
    // The second phone is there so that the phone drop-down is in use and its entry can be checked
    // too.
    auto view = makeView({QString::fromLatin1(markup), u"Altro"_s});
    const QString m = QString::fromLatin1(markup);
    const QString i = QString::fromLatin1(image);
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{m + u'\n' + i + u"\n1"_s}));
    view->setTab(MessagesView::CallsTab);
    EXPECT_TRUE(rows(*view, "calls").value(0).startsWith(m + u"  ·  "_s + i));
    view->setTab(MessagesView::ContactsTab);
    EXPECT_EQ(rows(*view, "contacts"), (QStringList{m + u'\n' + i + u"  ·  <a href='x'>m</a>\n<b>app</b>"_s}));
    // Labels that could carry a phone's text never read it as markup.
    // (The chat thread answers for its own bubbles.)
    for (const QLabel* l : view->findChildren<QLabel*>()) {
        // Walks from the label up through its parents; meeting a ChatThread on the way marks the
        // label as part of the thread and leaves it out of the check.
        bool inThread = false;
        for (const QObject* o = l; o && !inThread; o = o->parent())
            inThread = qobject_cast<const Pc::Ui::ChatThread*>(o) != nullptr;
        if (!inThread) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    }
    auto* phones = view->findChild<QComboBox*>(u"phones"_s);
    ASSERT_NE(phones, nullptr);
    EXPECT_EQ(phones->itemText(0), m);
    for (const QWidget* w : view->findChildren<QWidget*>())
        EXPECT_FALSE(w->toolTip().contains(u'<')) << "tool tips are read as markup";
}

// The older copy is written first, so the order in the drop-down must come from the date and not
// from the order of writing. The newest copy opens by itself even though it is broken, and the
// older one must remain reachable from there.
TEST_F(MessagesViewTest, CopiesAreListedNewestFirstAndAnUnreadableOneShowsTheError)
{
    writeCopy(u"2025-03-01 08.00"_s, {{u"sms.json"_s, json(Json::array({sms("1", "Ada", "vecchio", march(1))}))}});
    writeCopy(u"2025-03-05 14.30"_s, {{u"sms.json"_s, "{ non è JSON"}});
    auto view = makeView();
    auto* copies = view->findChild<QComboBox*>(u"copies"_s);
    ASSERT_TRUE(copies->isVisible());
    EXPECT_FALSE(view->findChild<QComboBox*>(u"phones"_s)->isVisible()) << "one phone: no phone drop-down";
    ASSERT_EQ(copies->count(), 2);
    EXPECT_EQ(copies->itemText(0), u"Copia del 05/03/2025 alle 14:30"_s);
    EXPECT_EQ(copies->itemText(1), u"Copia del 01/03/2025 alle 08:00"_s);
    EXPECT_TRUE(visibleText(*view, u"Non riesco a leggere questa copia. Prova con un'altra data."_s));

    emit copies->activated(1);
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"Ada\nvecchio\n1"_s}));

    // A new copy arrives while the user reads an older one: the older one stays open.
    writeCopy(u"2025-03-07 09.00"_s, {{u"sms.json"_s, json(Json::array({sms("1", "Ada", "nuovo", march(7))}))}});
    view->reloadCopies();
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_EQ(copies->count(), 3);
    // The list is now 7, 5 and 1 March, so the copy being read has moved from index 1 to index 2;
    // keeping the old index would have switched to another copy.
    EXPECT_EQ(copies->currentIndex(), 2);
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"Ada\nvecchio\n1"_s}));

    // Reading the newest, a newer copy opens by itself.
    emit copies->activated(0);
    ASSERT_TRUE(waitSettled(*view));
    writeCopy(u"2025-03-08 09.00"_s, {{u"sms.json"_s, json(Json::array({sms("1", "Ada", "ultimo", march(8))}))}});
    view->reloadCopies();
    ASSERT_TRUE(waitSettled(*view));
    // Index 0 was 7 March before the reload and is 8 March now. The row "ultimo" proves that the
    // new copy was really opened and not just listed.
    EXPECT_EQ(copies->currentIndex(), 0);
    EXPECT_EQ(rows(*view, "conversations"), (QStringList{u"Ada\nultimo\n1"_s}));
}

// The button's text follows setBackupRunning, so it is looked up again by its new text before the
// second click. That click must raise stops and leave starts at 1.
TEST_F(MessagesViewTest, TheBackupButtonFollowsTheRunningBackup)
{
    auto view = makeView();
    auto* start = UiTest::findByText(view.get(), u"Avvia ora il backup"_s);
    ASSERT_NE(start, nullptr);
    start->click();
    EXPECT_EQ(starts, 1);
    view->setBackupRunning(true);
    auto* stop = UiTest::findByText(view.get(), u"Interrompi il backup"_s);
    ASSERT_NE(stop, nullptr);
    stop->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(visibleText(
        *view,
        u"Ancora nessuna copia di SMS, chiamate e rubrica.\nSul telefono, nella scheda Backup, tocca \"Includi SMS, chiamate e rubrica\", poi fai un backup."_s));
}
