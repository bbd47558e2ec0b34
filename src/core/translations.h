#pragma once
// The one lookup for texts shown to people: the Italian source text is the key, the
// tables (translations/*.json, embedded as resources) give the other languages, and
// {a}..{e} are filled from the arguments in order.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

namespace Core {

// Marks an Italian text for the translation table where it is not passed to tr()
// directly (tables of labels); the source scanner that checks the tables finds it.
#define TR_NOOP(text) (text)

QString trLookup(const QString& text);
QString trFill(QString text, const QStringList& values);

template <typename T>
QString trValue(const T& v)
{
    if constexpr (std::is_same_v<std::decay_t<T>, QString>)
        return v;
    else if constexpr (std::is_arithmetic_v<std::decay_t<T>>)
        return QString::number(v);
    else
        return QString(v);
}

// tr(u"Abbinato il {a}/{b}/{c}"_s, day, month, year)
template <typename... Args>
QString tr(const QString& text, const Args&... args)
{
    QString looked = trLookup(text);
    if constexpr (sizeof...(Args) == 0)
        return looked;
    else
        return trFill(std::move(looked), QStringList{trValue(args)...});
}

// The offered languages, in the order of the language dialog.
struct OfferedLanguage {
    QString code;
    QString name;
};
const QList<OfferedLanguage>& offeredLanguages();

// The process-wide language state: the user's choice (none = follow the system) and the
// effective code, observable through changed().
class Language : public QObject {
    Q_OBJECT
public:
    static Language& instance();
    QString current() const { return m_current; }
    std::optional<QString> chosen() const { return m_chosen; }

    void set(const std::optional<QString>& code);
    // Overrides the system locale's language (tests only).
    void setSystemLanguageForTests(const std::optional<QString>& code) { m_systemOverride = code; }
    QString systemLanguage() const;

signals:
    void changed(const QString& code);

private:
    QString m_current = QStringLiteral("it");
    std::optional<QString> m_chosen;
    std::optional<QString> m_systemOverride;
};

void setLanguage(const std::optional<QString>& code);
QString systemLanguage();
// Reads language.txt from the data folder; any problem means automatic.
void loadLanguage();
// Sets and stores the choice; a write failure is ignored.
void saveLanguage(const std::optional<QString>& code);
QString currentLanguage();

// The language entry's title and second line ("Automatica (come il sistema) · English"
// when automatic, else the chosen language's own name).
QString languageTileTitle();
QString languageTileSubtitle();

// Every table's keys and values, for the completeness test.
struct TranslationTables {
    QStringList languages;                        // "en", "es", "fr", "de", "pt"
    QHash<QString, QHash<QString, QString>> rows; // language -> key -> value
};
const TranslationTables& translationTables();

} // namespace Core
