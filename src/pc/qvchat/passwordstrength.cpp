/*
 * Judges a password in two stages: four independent marks come first, then three refusal checks in
 * a fixed order, of which the first hit sets the message. A refused password keeps level 0
 * whatever its marks; one without a message gets its level from the number of marks. The word and
 * sequence checks see the lower-cased text, the repeat check the password as typed.
 */
#include "pc/qvchat/passwordstrength.h"

#include "core/translations.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

constexpr int MIN_LENGTH = 10;
constexpr int MIN_DISTINCT = 5;
constexpr int SEQUENCE_RUN = 5;

const QStringList COMMON_WORDS = {u"password"_s, u"passw0rd"_s,   u"vellmora"_s,   u"backup"_s,   u"whatsapp"_s,
                                  u"welcome"_s,  u"iloveyou"_s,   u"letmein"_s,    u"admin"_s,    u"benvenuto"_s,
                                  u"segreto"_s,  u"contrasena"_s, u"motdepasse"_s, u"passwort"_s, u"senha"_s,
                                  u"qwerty"_s,   u"azerty"_s,     u"qwertz"_s};
const QStringList SHORT_WORDS = {u"ciao"_s, u"amore"_s, u"pass"_s,  u"test"_s, u"user"_s,
                                 u"love"_s, u"hola"_s,  u"hallo"_s, u"salut"_s};
const QStringList SEQUENCES = {u"abcdefghijklmnopqrstuvwxyz"_s,
                               u"01234567890"_s,
                               u"qwertyuiop"_s,
                               u"asdfghjkl"_s,
                               u"zxcvbnm"_s,
                               u"azertyuiop"_s,
                               u"qwertzuiop"_s};

// Swaps look-alike digits and symbols one for one, so "p4$$w0rd" becomes "password". The caller
// passes lower-cased text.
QString unleet(const QString& t)
{
    static const QHash<QChar, QChar> map = {{u'0', u'o'}, {u'1', u'i'}, {u'3', u'e'}, {u'4', u'a'},
                                            {u'5', u's'}, {u'@', u'a'}, {u'$', u's'}, {u'7', u't'}};
    QString out = t;
    for (QChar& c : out)
        c = map.value(c, c);
    return out;
}

bool hasCommonWord(const QString& t)
{
    const QString t2 = unleet(t);
    for (const QString& w : COMMON_WORDS)
        if (t.contains(w) || t2.contains(w))
            return true;
    static const QRegularExpression nonLetter(u"\\P{L}"_s);
    // Short words would turn up inside many harmless ones, so they count only when they are all
    // the letters there are: "ciao2024!" is refused here, "ciaone2024!" is not.
    return SHORT_WORDS.contains(QString(t).remove(nonLetter));
}

bool hasRepeats(const QString& p)
{
    static const QRegularExpression run(u"(.)\\1{3,}"_s);
    // The pattern needs a character and at least three repeats of it, so four in a row. "A" and
    // "a" count as two distinct characters.
    return QSet<QChar>(p.cbegin(), p.cend()).size() < MIN_DISTINCT || run.match(p).hasMatch();
}

bool hasSequence(const QString& t)
{
    for (const QString& forward : SEQUENCES) {
        QString backward = forward;
        std::reverse(backward.begin(), backward.end());
        // Slides a window of five characters along each row in both directions; "54321" is found
        // through the reversed digits.
        for (const QString& s : {forward, backward})
            for (qsizetype i = 0; i + SEQUENCE_RUN <= s.size(); ++i)
                if (t.contains(s.mid(i, SEQUENCE_RUN)))
                    return true;
    }
    return false;
}

} // namespace

PasswordStrength checkPassword(const QString& p)
{
    static const QRegularExpression letter(u"\\p{L}"_s);
    static const QRegularExpression digit(u"\\d"_s);
    static const QRegularExpression symbol(u"[^\\p{L}\\d\\s]"_s);
    PasswordStrength s;
    s.isLong = p.size() >= MIN_LENGTH;
    s.letter = letter.match(p).hasMatch();
    s.digit = digit.match(p).hasMatch();
    s.symbol = symbol.match(p).hasMatch();
    // An empty password gets no message; without this return hasRepeats() would refuse it for
    // having no distinct characters.
    if (p.isEmpty())
        return s;
    const QString t = p.toLower();
    if (hasCommonWord(t))
        s.message = Core::tr(u"La password contiene una parola troppo comune (come password o whatsapp)."_s);
    else if (hasRepeats(p))
        s.message = Core::tr(u"La password ripete troppe volte lo stesso carattere."_s);
    else if (hasSequence(t))
        s.message = Core::tr(u"La password contiene una sequenza facile da indovinare (come 12345, abcde o qwerty)."_s);
    if (s.message)
        return s;
    const int classes = int(s.isLong) + int(s.letter) + int(s.digit) + int(s.symbol);
    // "kolibri-vento" is long and has letters and a symbol, so three marks give 1;
    // "kolibri-vento7" has all four and gives 2.
    s.level = classes == 4 ? 2 : classes == 3 ? 1 : 0;
    return s;
}

} // namespace Pc::Qvchat
