/*
 * Reads the dated copies of a phone's messages, calls and contacts back from their JSON lists.
 * loadVersions finds the copy folders, versionLabel turns a folder name into a title, and openCopy
 * loads one copy. Each list is streamed through PieceReader and PieceIterator into the JSON
 * parser, and forEachItem passes every finished object to a small reader that checks its fields.
 * Malformed data is thrown as BadExport from wherever it is noticed; openCopy catches it and
 * returns a copy with an error text, so callers see no exception from a bad file.
 */
#include "pc/messages/messagesexport.h"

#include "core/jsonutil.h"
#include "core/log.h"
#include "core/translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Pc::Messages {

namespace {

// A reading failure inside one file; the caller turns it into the copy's error text.
struct BadExport : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The limits of an export no real phone reaches: an SMS is at most a few thousand
// characters, a contact a few dozen fields; a list of millions is not a phone's.
constexpr qint64 MAX_ITEM_BYTES = 1024 * 1024;
constexpr qint64 MAX_ITEMS = 2'000'000;
constexpr int MAX_DEPTH = 16;
// An item at the size limit spans several pieces, so the size has to be counted across refills and
// not per piece.
constexpr qint64 READ_PIECE = 256 * 1024;

// The file's bytes for the JSON parser, read in pieces, counting those of the current item
// so that one enormous value fails before it is held whole.
class PieceReader {
public:
    // The first piece is read at once, so atEnd is already right for an empty file.
    PieceReader(QFile& file, std::string tooLarge) : m_file(file), m_tooLarge(std::move(tooLarge)) { fill(); }
    bool atEnd() const { return m_at >= m_piece.size(); }
    char current() const { return m_piece[m_at]; }
    void advance()
    {
        // Counts since the last finished item, separators included. The check comes before the
        // next refill, so an endless string stops after about 1 MiB instead of filling memory.
        if (++m_sinceItem > MAX_ITEM_BYTES)
            throw BadExport(m_tooLarge);
        if (++m_at >= m_piece.size())
            fill();
    }
    void itemEnded() { m_sinceItem = 0; }

private:
    void fill()
    {
        // At the end of the file the read gives an empty piece, and that is what atEnd recognises.
        m_piece = m_file.read(READ_PIECE);
        m_at = 0;
    }
    QFile& m_file;
    std::string m_tooLarge;
    QByteArray m_piece;
    qsizetype m_at = 0;
    qint64 m_sinceItem = 0;
};

// A single-pass iterator: copies share one reader, so advancing one advances them all. The default
// one, without a reader, serves as the end mark.
class PieceIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    explicit PieceIterator(PieceReader* reader = nullptr) : m_reader(reader) {}
    char operator*() const { return m_reader->current(); }
    PieceIterator& operator++()
    {
        m_reader->advance();
        return *this;
    }
    // Compares just whether both have ended, not their positions. That is enough for the parser's
    // test against the end mark.
    bool operator==(const PieceIterator& other) const { return ended() == other.ended(); }
    bool operator!=(const PieceIterator& other) const { return !(*this == other); }

private:
    bool ended() const { return !m_reader || m_reader->atEnd(); }
    PieceReader* m_reader;
};

// Hands each object of the JSON list in `file` to `take` as soon as it is parsed, then drops
// it: the file is read in pieces and a list of a hundred thousand messages never stands
// whole in memory. A missing file is an empty list. An item over MAX_ITEM_BYTES, more than
// MAX_ITEMS items or nesting deeper than MAX_DEPTH fail the file with a clear reason.
template <typename Take>
void forEachItem(const QString& file, Take take)
{
    QFile f(file);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw BadExport((u"file non leggibile: "_s + file).toStdString());
    const std::string notAList = (u"non è una lista JSON: "_s + file).toStdString();
    PieceReader reader(f, (u"una voce supera %1 byte: "_s.arg(MAX_ITEM_BYTES) + file).toStdString());
    qint64 items = 0;
    using Event = Core::Json::parse_event_t;
    // The parser calls this at every step. Depth 0 is the list itself, depth 1 its items and
    // anything deeper belongs to an item's fields, so the checks below run from the outside in.
    const Core::Json::parser_callback_t each = [&](int depth, Event event, Core::Json& parsed) {
        if (depth == 0 && event != Event::array_start && event != Event::array_end)
            throw BadExport(notAList);
        if (depth > MAX_DEPTH)
            throw BadExport(notAList);
        if (depth != 1)
            return true;
        // A number, text or nested list directly in the list, as in [1] or [[]], is refused here;
        // an object arrives as object_start and is let through.
        if (event == Event::value || event == Event::array_start)
            throw BadExport("una voce della lista non è un oggetto");
        if (event != Event::object_end)
            return true;
        if (++items > MAX_ITEMS)
            throw BadExport((u"più di %1 voci: "_s.arg(MAX_ITEMS) + file).toStdString());
        // The object is complete at this point and is dropped right after, so take must copy what
        // it wants to keep.
        take(parsed);
        // Starts the byte count afresh for the next item. Without it the limit would apply to the
        // whole file.
        reader.itemEnded();
        // False tells the parser to discard the item, which is what keeps the list from growing.
        return false;
    };
    try {
        // What stays is the emptied list; the items went to take().
        const Core::Json rest = Core::Json::parse(PieceIterator(&reader), PieceIterator(), each);
    } catch (const Core::Json::exception& e) {
        // Turns the parser's own errors, such as a file cut short, into a BadExport. One thrown by
        // the callback is not a JSON exception and passes through with its more precise reason.
        throw BadExport(notAList + " (" + e.what() + ")");
    }
}

const Core::Json& object(const Core::Json& item)
{
    if (!item.is_object())
        throw BadExport("una fonte non è un oggetto");
    return item;
}

// A missing field and a null both give an empty string. Any other type is an error, so a number is
// not silently turned into text.
QString text(const Core::Json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw BadExport(std::string("il campo ") + key + " non è testo");
    return Core::fromStd(it->get<std::string>());
}

QStringList texts(const Core::Json& o, const char* key)
{
    QStringList out;
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw BadExport(std::string("il campo ") + key + " non è una lista");
    for (const Core::Json& v : *it) {
        if (!v.is_string())
            throw BadExport(std::string("il campo ") + key + " contiene un valore che non è testo");
        out.append(Core::fromStd(v.get<std::string>()));
    }
    return out;
}

// Milliseconds since 1970 UTC; required. Values beyond any calendar are refused, not wrapped.
QDateTime date(const Core::Json& o)
{
    auto it = o.find("date");
    if (it == o.end() || !it->is_number())
        throw BadExport("data mancante");
    const double ms = it->get<double>();
    // Written as a negated range so that a NaN fails as well. Within these bounds a double still
    // holds whole milliseconds exactly and the cast to qint64 cannot overflow.
    if (!(ms > -8.0e15 && ms < 8.0e15))
        throw BadExport("data fuori misura");
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toLocalTime();
}

// Optional, unlike the date: missing or null gives 0. A fraction is cut off, so 12.7 becomes 12.
qint64 seconds(const Core::Json& o)
{
    auto it = o.find("duration");
    if (it == o.end() || it->is_null())
        return 0;
    if (!it->is_number())
        throw BadExport("durata non numerica");
    const double s = it->get<double>();
    if (!(s > -9.0e15 && s < 9.0e15))
        throw BadExport("durata fuori misura");
    return static_cast<qint64>(s);
}

QList<Sms> readSms(const QString& file)
{
    QList<Sms> out;
    forEachItem(file, [&out](const Core::Json& o) {
        // Just "out" marks a sent message; a missing or different direction counts as received.
        out.append({text(o, "address"), text(o, "name"), text(o, "body"), date(o), text(o, "dir") == u"out"_s});
    });
    return out;
}

QList<Call> readCalls(const QString& file)
{
    QList<Call> out;
    forEachItem(file, [&out](const Core::Json& o) {
        out.append({text(o, "number"), text(o, "name"), text(o, "type"), date(o), seconds(o)});
    });
    return out;
}

QStringList sourceNames(const Core::Json& o)
{
    QStringList names;
    auto it = o.find("sources");
    if (it == o.end() || it->is_null())
        return names;
    if (!it->is_array())
        throw BadExport("il campo sources non è una lista");
    for (const Core::Json& s : *it) {
        // Duplicates are removed after the translation to a name, so com.whatsapp and
        // com.whatsapp.w4b on one contact show a single WhatsApp.
        const QString name = sourceName(text(object(s), "type"));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QList<Contact> readContacts(const QString& file)
{
    QList<Contact> out;
    forEachItem(file, [&out](const Core::Json& o) {
        out.append({text(o, "name"), texts(o, "phones"), texts(o, "emails"), sourceNames(o)});
    });
    return out;
}

} // namespace

QStringList loadVersions(const QString& phoneFolder)
{
    const QDir dir(QDir(phoneFolder).filePath(QString::fromUtf8(COPIES_FOLDER)));
    QStringList copies;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        copies.append(info.filePath());
    // Newest first: the paths share the same parent and the names begin with year, month and day,
    // so descending text order is descending time. A name without such a stamp is sorted as plain
    // text among them.
    std::sort(copies.begin(), copies.end(), std::greater<>());
    return copies;
}

QString versionLabel(const QString& copyFolder)
{
    // "2024-03-05 18.07" gives "Copia del 05/03/2024 alle 18:07". The pattern is not tied to the
    // end of the name, so a suffix is ignored, and a name that does not match is shown unchanged.
    static const QRegularExpression stamp(u"^(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d)\\.(\\d\\d)"_s);
    const QString name = QFileInfo(copyFolder).fileName();
    const auto m = stamp.match(name);
    if (!m.hasMatch())
        return name;
    return Core::tr(u"Copia del {a}/{b}/{c} alle {d}:{e}"_s, m.captured(3), m.captured(2), m.captured(1), m.captured(4),
                    m.captured(5));
}

// Missing files give empty lists and no error. After a failure the lists read before it stay
// filled: a broken chiamate.json leaves sms loaded but calls, contacts and vcf empty, so error
// must be checked before the content is trusted as whole.
MessagesCopy openCopy(const QString& copyFolder)
{
    const QDir dir(copyFolder);
    MessagesCopy copy;
    try {
        copy.sms = readSms(dir.filePath(u"sms.json"_s));
        copy.calls = readCalls(dir.filePath(u"chiamate.json"_s));
        copy.contacts = readContacts(dir.filePath(u"rubrica.json"_s));
        const QString vcf = dir.filePath(u"rubrica.vcf"_s);
        if (QFileInfo(vcf).isFile())
            copy.vcf = vcf;
    } catch (const std::exception& e) {
        Core::Log::e(u"Lettura di messaggi/chiamate non riuscita"_s, e);
        copy.error = Core::tr(u"Non riesco a leggere questa copia. Prova con un'altra data."_s);
    }
    return copy;
}

QString sourceName(const QString& type)
{
    static const QHash<QString, QString> known = {
        {u"org.telegram.messenger"_s, u"Telegram"_s},
        {u"com.whatsapp"_s, u"WhatsApp"_s},
        {u"com.whatsapp.w4b"_s, u"WhatsApp"_s},
        {u"com.skype.raider"_s, u"Skype"_s},
        {u"com.viber.voip"_s, u"Viber"_s},
        {u"com.facebook.orca"_s, u"Messenger"_s},
        {u"com.samsung.android.coreapps"_s, u"Samsung"_s},
    };
    // Kept out of the static table because its name is translated: stored there, it would keep the
    // wording of the first call.
    if (type == u"com.google.android.apps.tachyon"_s)
        return Core::tr(u"Google Meet"_s);
    if (const auto it = known.constFind(type); it != known.cend())
        return *it;
    // An unknown app shows the last part of its identifier: "com.example.chat" becomes "chat".
    // Text without a dot is returned whole, and an empty type stays empty.
    const qsizetype dot = type.lastIndexOf(u'.');
    return dot >= 0 ? type.mid(dot + 1) : type;
}

} // namespace Pc::Messages
