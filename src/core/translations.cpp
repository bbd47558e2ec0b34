/*
 * Turns Italian source texts into the language in use and keeps the user's choice of language.
 * Language::set() decides the effective language and publishes its position in offeredLanguages()
 * through one atomic, which trLookup() and currentLanguage() read from whatever thread they run
 * on. The tables are read from the embedded resources at the first lookup that needs them and stay
 * unchanged afterwards. loadLanguage() and saveLanguage() carry the choice across runs in a small
 * text file, where empty content stands for automatic.
 */
#include "core/translations.h"

#include "core/appdatadir.h"
#include "core/jsonutil.h"
#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <atomic>

using namespace Qt::StringLiterals;

namespace Core {
namespace {

const QStringList TABLE_LANGUAGES = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
                                     QStringLiteral("de"), QStringLiteral("pt")};

// The effective language as tr() and currentLanguage() read it: workers produce texts
// too, while the interface thread may change the language, so they read one atomic
// position in offeredLanguages() instead of the Language object's text.
constexpr int ITALIAN = 0; // first of offeredLanguages(), the source language
std::atomic<int> g_effective{ITALIAN};

// Files are taken in name order, so a key present in two files keeps the value of the later one. A
// file that does not parse is logged and skipped, and a language missing from a key gets no row,
// which trLookup() answers with the Italian text.
TranslationTables loadTables()
{
    TranslationTables t;
    t.languages = TABLE_LANGUAGES;
    const QDir dir(QStringLiteral(":/translations"));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const auto json = parseJson(f.readAll());
        if (!json || !json->is_object()) {
            Log::e(QStringLiteral("Tabella di traduzione non valida: ") + name);
            continue;
        }
        for (const auto& [key, perLanguage] : json->items()) {
            if (!perLanguage.is_object())
                continue;
            const QString italian = fromStd(key);
            for (const QString& lang : TABLE_LANGUAGES) {
                const auto value = jsonOptString(perLanguage, lang.toUtf8().constData());
                if (value)
                    t.rows[lang].insert(italian, *value);
            }
        }
    }
    return t;
}

} // namespace

const TranslationTables& translationTables()
{
    // The static is initialised once even when several threads arrive together; after that it is
    // read without a lock, so nothing may modify it.
    static const TranslationTables tables = loadTables();
    return tables;
}

QString trLookup(const QString& text)
{
    // Read once, so that a language change from another thread cannot mix two languages within one
    // lookup.
    const int effective = g_effective.load();
    if (effective == ITALIAN)
        return text;
    const QString& lang = offeredLanguages()[effective].code;
    const auto& rows = translationTables().rows;
    const auto table = rows.constFind(lang);
    if (table == rows.constEnd())
        return text;
    const auto hit = table->constFind(text);
    return hit == table->constEnd() ? text : *hit;
}

// Replaces every occurrence of a placeholder: "{a}/{b}" with 5 and 3 gives "5/3". Values past the
// fifth are ignored, and a placeholder without a value stays in the text.
QString trFill(QString text, const QStringList& values)
{
    static const char NAMES[] = {'a', 'b', 'c', 'd', 'e'};
    for (qsizetype i = 0; i < values.size() && i < qsizetype(sizeof NAMES); ++i) {
        const QString placeholder = QStringLiteral("{") + QLatin1Char(NAMES[i]) + QLatin1Char('}');
        text.replace(placeholder, values[i]);
    }
    return text;
}

// Italian must stay first, because ITALIAN is position 0 and trLookup() skips the tables for it.
const QList<OfferedLanguage>& offeredLanguages()
{
    static const QList<OfferedLanguage> list = {
        {QStringLiteral("it"), QStringLiteral("Italiano")},   {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QString::fromUtf8("Español")}, {QStringLiteral("fr"), QString::fromUtf8("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},    {QStringLiteral("pt"), QString::fromUtf8("Português")},
    };
    return list;
}

namespace {
// Position in offeredLanguages(), or -1.
int offeredIndex(const QString& code)
{
    const auto& offered = offeredLanguages();
    for (int i = 0; i < offered.size(); ++i)
        if (offered[i].code == code)
            return i;
    return -1;
}
bool isOffered(const QString& code)
{
    return offeredIndex(code) >= 0;
}
} // namespace

Language& Language::instance()
{
    // Never deleted, so texts can still be asked for while other statics are being destroyed.
    static Language* language = new Language;
    return *language;
}

QString Language::systemLanguage() const
{
    const QString code = m_systemOverride ? *m_systemOverride : QLocale::languageToCode(QLocale::system().language());
    // A system language that is not offered, such as "nl", gives English rather than the Italian
    // source.
    return isOffered(code) ? code : QStringLiteral("en");
}

void Language::set(const std::optional<QString>& code)
{
    // A code that is not offered counts as no choice. The choice is recorded even when the
    // effective language stays the same: picking "de" on a German system sets m_chosen but emits
    // nothing.
    m_chosen = code && isOffered(*code) ? code : std::nullopt;
    const QString effective = m_chosen ? *m_chosen : systemLanguage();
    if (effective == m_current)
        return;
    m_current = effective;
    // Stored before the signal, so that slots calling tr() already get the new language.
    g_effective = offeredIndex(effective);
    emit changed(m_current);
}

void setLanguage(const std::optional<QString>& code)
{
    Language::instance().set(code);
}

QString systemLanguage()
{
    return Language::instance().systemLanguage();
}

QString currentLanguage()
{
    return offeredLanguages()[g_effective.load()].code;
}

void loadLanguage()
{
    QFile f(appDataDir() + QStringLiteral("/language.txt"));
    std::optional<QString> code;
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(f.readAll()).trimmed();
        if (!text.isEmpty())
            code = text;
    }
    setLanguage(code);
}

void saveLanguage(const std::optional<QString>& code)
{
    setLanguage(code);
    // Read back from Language rather than taken from the argument, so that a code set() turned
    // down is not written.
    const auto chosen = Language::instance().chosen();
    QFile f(appDataDir() + QStringLiteral("/language.txt"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(chosen ? chosen->toUtf8() : QByteArray());
}

namespace {
QString nameOf(const QString& code)
{
    for (const auto& l : offeredLanguages())
        if (l.code == code)
            return l.name;
    return code;
}
} // namespace

QString languageTileTitle()
{
    return tr(u"Lingua"_s);
}

QString languageTileSubtitle()
{
    const auto chosen = Language::instance().chosen();
    if (chosen)
        return nameOf(*chosen);
    return tr(u"Automatica (come il sistema)"_s) + QStringLiteral(" · ") + nameOf(currentLanguage());
}

} // namespace Core
