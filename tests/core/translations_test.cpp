/*
 * Checks text lookup with tr(), the choice and storage of the language, and the translation
 * tables. The current language is one state shared by the whole process, so the tests that change
 * it hold a LanguageReset. Two tests read the tables directly: one starts from the texts found in
 * the source tree, the other from the table entries. The last test looks texts up in several
 * threads while the main thread keeps switching the language.
 */
#include "core/translations.h"

#include "core/appdatadir.h"
#include "tests/support/testsupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Core;

namespace {

// The destructor also runs when a failed ASSERT leaves a test early, so neither the language nor
// the faked system language reaches the next test.
struct LanguageReset {
    ~LanguageReset()
    {
        Language::instance().setSystemLanguageForTests(std::nullopt);
        setLanguage(u"it"_s);
    }
};

// Turns the text of a C++ u"..." literal into the string it denotes.
QString unescapeLiteral(const QString& body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        QChar c = body[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        // Skips the backslash and takes the character after it. An escaped quote or backslash
        // reaches the last branch and stands for itself, so a\"b becomes a"b.
        const QChar n = body[++i];
        if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else
            out += n;
    }
    return out;
}

// Returns a sorted list without repeats, so two texts compare equal when they use the same
// placeholders in any order and number. "{b}/{a}/{a}" and "{a}/{b}" both give {a}, {b}.
QStringList placeholdersOf(const QString& text)
{
    static const QRegularExpression re(u"\\{[a-e]\\}"_s);
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

TEST(Translations, FillsPlaceholdersAndLooksUpTheCurrentLanguage)
{
    LanguageReset reset;
    setLanguage(u"it"_s);
    EXPECT_EQ(tr(u"Abbinato il {a}/{b}/{c}"_s, 5, 3, 2025), u"Abbinato il 5/3/2025"_s);
    setLanguage(u"en"_s);
    // The English text puts {b} before {a}: the arguments 5, 3, 2025 come out as 3/5/2025. Values
    // follow the placeholder's letter, not its position.
    EXPECT_EQ(tr(u"Abbinato il {a}/{b}/{c}"_s, 5, 3, 2025), u"Paired on 3/5/2025"_s);
    EXPECT_EQ(tr(u"🙂 Sticker"_s), u"🙂 Sticker"_s);
    setLanguage(u"fr"_s);
    EXPECT_EQ(tr(u"🙂 Sticker"_s), u"🙂 Autocollant"_s);
    // A missing key stays Italian; a placeholder not given stays in the text.
    EXPECT_EQ(tr(u"Testo senza voce {a} {b}"_s, u"x"_s), u"Testo senza voce x {b}"_s);
}

TEST(Translations, SystemLanguageFallsBackToEnglish)
{
    LanguageReset reset;
    struct Case {
        const char* system;
        const char* expected;
    };
    // Russian and Chinese are not offered and give English; German and Italian are offered and
    // stay.
    for (const Case& c : {Case{"ru", "en"}, Case{"de", "de"}, Case{"it", "it"}, Case{"zh", "en"}}) {
        SCOPED_TRACE(c.system);
        Language::instance().setSystemLanguageForTests(QString::fromLatin1(c.system));
        // No explicit choice means automatic, so the result depends on the system language set
        // just before.
        setLanguage(std::nullopt);
        EXPECT_EQ(currentLanguage(), QString::fromLatin1(c.expected));
    }
}

TEST(Translations, LanguageFileRules)
{
    LanguageReset reset;
    // German is neither the Italian default nor the English fallback, so a result of "de" shows
    // that the system language was used.
    Language::instance().setSystemLanguageForTests(u"de"_s);
    const QString file = appDataDir() + u"/language.txt"_s;
    struct Case {
        QByteArray content;
        const char* expected;
        bool automatic;
    };
    // Spaces and line ends around a code are ignored, but case counts: "IT" is treated like the
    // unknown "xx" and the empty file, and all three mean automatic.
    for (const Case& c :
         {Case{"  fr \n", "fr", false}, Case{"xx", "de", true}, Case{"", "de", true}, Case{"IT", "de", true}}) {
        SCOPED_TRACE(c.content.constData());
        TestSupport::writeFile(file, c.content);
        loadLanguage();
        EXPECT_EQ(currentLanguage(), QString::fromLatin1(c.expected));
        EXPECT_EQ(!Language::instance().chosen().has_value(), c.automatic);
    }
    saveLanguage(std::nullopt);
    EXPECT_EQ(TestSupport::readFile(file), QByteArray());
    saveLanguage(u"pt"_s);
    EXPECT_EQ(TestSupport::readFile(file), QByteArray("pt"));
    saveLanguage(u"xx"_s); // not offered: stored as automatic
    EXPECT_EQ(TestSupport::readFile(file), QByteArray());
}

TEST(Translations, NotifiesOnlyWhenTheEffectiveLanguageChanges)
{
    LanguageReset reset;
    // Set before the spy is attached, so a change to Italian here is not counted.
    setLanguage(u"it"_s);
    QSignalSpy spy(&Language::instance(), &Language::changed);
    setLanguage(u"es"_s);
    setLanguage(u"es"_s);
    // Must be an ASSERT: with no signal recorded, at(0) on the next line would be out of range.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"es"_s);
}

// Every Italian text the code passes to tr() (or marks with TR_NOOP) has an entry in every
// table, with exactly the placeholders of its key.
TEST(Translations, EveryTextInTheCodeHasAnEntryInEveryLanguage)
{
    // The word boundary keeps out names that merely end in tr, and the escape branch stops \" from
    // ending the text early. Only literals written directly as the first argument match. The raw
    // string needs its own delimiter because the pattern itself contains )".
    static const QRegularExpression call(uR"re((?:\btr|TR_NOOP)\(\s*u"((?:[^"\\]|\\.)*)"_s)re"_s);
    const auto& tables = translationTables();
    ASSERT_EQ(tables.languages.size(), 5);
    QStringList problems;
    int texts = 0;
    QDirIterator it(QStringLiteral(VELLMORA_SOURCE_DIR "/src"), {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString source = QString::fromUtf8(TestSupport::readFile(path));
        for (auto m = call.globalMatch(source); m.hasNext();) {
            // The tables hold the text as the program sees it, so escapes in the source must be
            // resolved before the lookup.
            const QString key = unescapeLiteral(m.next().captured(1));
            ++texts;
            for (const QString& lang : tables.languages) {
                const auto row = tables.rows.value(lang);
                if (!row.contains(key))
                    problems << u"%1: missing in %2: %3"_s.arg(path.section(u'/', -2), lang, key);
                else if (placeholdersOf(row.value(key)) != placeholdersOf(key))
                    problems << u"%1: placeholders differ in %2: %3"_s.arg(path.section(u'/', -2), lang, key);
            }
        }
    }
    // Without this, a wrong source path would find no texts and the test would pass without
    // checking anything.
    EXPECT_GT(texts, 0);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Starts from the tables, so it also covers entries whose key the source scan does not find.
TEST(Translations, TableEntriesKeepTheirKeysPlaceholders)
{
    const auto& tables = translationTables();
    for (const QString& lang : tables.languages) {
        const auto& row = tables.rows.value(lang);
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            EXPECT_EQ(placeholdersOf(it.key()), placeholdersOf(it.value()))
                << lang.toStdString() << ": " << it.key().toStdString();
    }
}

// Workers produce texts (progress, errors) while the user may switch the language: every
// text must be one of the languages' and nothing may tear.
TEST(Translations, LookupsFromWorkerThreadsWhileTheLanguageChanges)
{
    LanguageReset reset;
    const QString key = u"Abbinato il {a}/{b}/{c}"_s;
    QSet<QString> valid{tr(key, 5, 3, 2025)};
    for (const QString& code : {u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s}) {
        setLanguage(code);
        valid.insert(tr(key, 5, 3, 2025));
    }
    // Six different texts show that each of the five changes took effect and that the starting
    // language differs from them all. From here on the workers only read the set.
    ASSERT_EQ(valid.size(), 6);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> lookups{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (!valid.contains(tr(key, 5, 3, 2025)))
                    ++wrong;
                if (currentLanguage().isEmpty())
                    ++wrong;
                ++lookups;
            }
        });
    }
    const QStringList cycle{u"it"_s, u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s};
    // Bounded by both a count of changes and the workers having looked up meanwhile.
    for (int i = 0; i < 20000 || (lookups.load() < 1000 && i < 2'000'000); ++i)
        setLanguage(cycle[i % cycle.size()]);
    // Must come before the joins, since the workers loop until they see it. After the joins the
    // counters are final.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
    // The loop above also ends at 2,000,000 changes, however few lookups were made, so a run
    // without lookups must fail here.
    EXPECT_GT(lookups.load(), 0);
}
