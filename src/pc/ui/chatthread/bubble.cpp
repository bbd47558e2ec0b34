/*
 * Turns one message into a bubble of fixed size and paints it. The constructor does all the
 * measuring: it stacks the blocks from top to bottom with a running y, tracks the widest line and
 * fixes the size last, so paint only draws at stored places. Each text block keeps both the stored
 * text and a layout of the drawn text, whose positions match one to one; search marks and
 * textLines depend on that. A change of width, query or picture therefore needs a new Bubble.
 */
#include "pc/ui/chatthread/bubble.h"

#include "core/translations.h"
#include "pc/ui/chatthread/chatsearch.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/theme.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextOption>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int PAD_X = 10;
constexpr int PAD_Y = 7;
constexpr int LINE_GAP = 4;
constexpr int RADIUS = 12;
constexpr int PICTURE_RADIUS = 8;
// Before the picture is decoded its shape is unknown; 4:3 is the common case.
constexpr int PLACEHOLDER_HEIGHT = Bubble::THUMB_WIDTH * 3 / 4;

QColor fromMeColour()
{
    return QColor(217, 253, 211);
}
QColor matchColour()
{
    return QColor(255, 241, 118);
}
QColor currentMatchColour()
{
    return QColor(255, 152, 0);
}

QFont smallFont()
{
    QFont f = QGuiApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    return f;
}

// The spans are found in the stored text but applied to the drawn one, which works because
// drawnText keeps every position. The foreground is black whatever the block's own colour, since
// both mark colours are light.
QList<QTextLayout::FormatRange> highlights(const QString& text, const QString& query, bool current)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const ChatSearch::Span& s : ChatSearch::matchSpans(text, query)) {
        QTextLayout::FormatRange r;
        r.start = s.start;
        r.length = s.length;
        r.format.setForeground(Qt::black);
        r.format.setBackground(current ? currentMatchColour() : matchColour());
        if (current)
            r.format.setFontWeight(QFont::Bold);
        ranges.append(r);
    }
    return ranges;
}

// A QTextLayout ends a line only at U+2028, so the text as drawn maps each line break
// written in the message (LF, CR LF, lone CR) to it; CR LF becomes a zero-width space and
// the separator, so that every position stays the same as in the stored text (the search
// marks, copying and the tests rely on it).
QString drawnText(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == u'\r' && i + 1 < out.size() && out[i + 1] == u'\n') {
            out[i] = QChar(0x200B);
            // The increment also steps over the LF, so that the next round does not handle it
            // again.
            out[++i] = QChar::LineSeparator;
        } else if (out[i] == u'\n' || out[i] == u'\r') {
            out[i] = QChar::LineSeparator;
        }
    }
    return out;
}

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

// Looks at the disk each time it is called, so a file copied later is noticed when the bubble is
// built again. A picture starts as Pending; the caller moves it on to Ready or Failed once it
// knows the thumbnail. A missing or empty path leaves every flag false.
BubbleMedia BubbleMedia::of(const std::optional<QString>& file)
{
    static const QRegularExpression pictureName(u"\\.(jpe?g|png|webp|gif)$"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    BubbleMedia m;
    m.file = file;
    if (!file || file->isEmpty())
        return m;
    m.exists = QFileInfo(*file).isFile();
    m.picture = pictureName.match(*file).hasMatch();
    if (m.picture && m.exists)
        m.thumb = Thumb::Pending;
    return m;
}

// Goes by the end of the name alone and does not look at the file. Anything outside the list,
// including a name without an extension, gives the folder; the constructor compares the result
// with the path to choose the wording of the media line.
QString fileToOpen(const QString& file)
{
    static const QRegularExpression
        passive(u"\\.(jpe?g|png|webp|gif|heic|mp4|3gp|mkv|mov|webm|opus|ogg|m4a|aac|mp3|amr|wav)$"_s,
                QRegularExpression::CaseInsensitiveOption);
    return passive.match(file).hasMatch() ? file : QFileInfo(file).absolutePath();
}

// Lays the text out at the given width and appends it as a block, still without a place. The
// returned reference points into m_blocks, so it must be used before the next addText, which may
// move the vector's elements. m_current has to be set by then, because it selects the mark colour.
Bubble::Block& Bubble::addText(const QString& text, const QFont& font, const QColor& colour, const QString& query,
                               int width)
{
    auto layout = std::make_unique<QTextLayout>(drawnText(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tabs move to the next stop of four average characters, as a text editor shows them;
    // runs of spaces are drawn as they are (a text layout never collapses them).
    option.setTabStopDistance(4 * QFontMetricsF(font).averageCharWidth());
    layout->setTextOption(option);
    layout->setFormats(highlights(text, query, m_current));
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    // createLine returns an invalid line once the text is used up. Each line needs its width
    // before its height can be read, and the height places the next one.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    m_blocks.push_back({text, std::move(layout), colour, {}});
    return m_blocks.back();
}

Bubble::Bubble(const WhatsApp::WaMessage& message, BubbleMedia media, const BubbleOptions& options)
    : m_fromMe(message.fromMe), m_current(options.current), m_media(std::move(media))
{
    // The text width is the bubble's width less both paddings: 460 gives 440 and 160 gives 140.
    // The floor of 80 keeps a very small maxWidth from leaving no room for text.
    const int inner = qMax(80, qMin(options.maxWidth, MAX_WIDTH) - 2 * PAD_X);
    const QFont base = QGuiApplication::font();
    int y = PAD_Y;
    int contentWidth = 0;
    // Puts a block at the current y and moves y below it. The content width grows from the natural
    // width of the lines, not from the width they were laid out in, so a short message gets a
    // narrow bubble.
    auto place = [&](Block& b) {
        b.at = QPoint(PAD_X, y);
        const QRectF r = b.layout->boundingRect();
        qreal natural = 0;
        for (int i = 0; i < b.layout->lineCount(); ++i)
            natural = qMax(natural, b.layout->lineAt(i).naturalTextWidth());
        contentWidth = qMax(contentWidth, int(std::ceil(natural)));
        y += int(std::ceil(r.height())) + LINE_GAP;
    };

    if (options.showSender && !message.fromMe && message.sender) {
        QFont bold = base;
        bold.setWeight(QFont::DemiBold);
        place(addText(*message.sender, bold, Theme::primary(), options.query, inner));
        if (!ChatSearch::matchSpans(*message.sender, options.query).isEmpty())
            m_firstMatchY = PAD_Y;
    }

    const QString label = message.kindLabel();
    const bool picture = m_media.thumb == BubbleMedia::Thumb::Pending || m_media.thumb == BubbleMedia::Thumb::Ready;
    // A picture whose thumbnail failed does not count here: it falls through to the label line
    // and, being a picture, gets neither suffix nor click area.
    if (picture) {
        const int w = qMin(THUMB_WIDTH, inner);
        // The placeholder keeps 4:3 when narrowed: 195 high at a width of 260, 105 at 140.
        int h = PLACEHOLDER_HEIGHT * w / THUMB_WIDTH;
        // Follows the proportions of the decoded image: 1000 by 2000 at a width of 260 becomes 520
        // high. The product is taken in 64 bits so that it cannot overflow, and a very flat image
        // still gets one pixel.
        if (m_media.thumb == BubbleMedia::Thumb::Ready && m_media.image.width() > 0)
            h = qMax(1, int(qint64(m_media.image.height()) * w / m_media.image.width()));
        m_pictureRect = QRect(PAD_X, y, w, h);
        m_openRect = m_pictureRect;
        m_openable = true;
        contentWidth = qMax(contentWidth, w);
        y += h + LINE_GAP;
    } else if (!label.isEmpty()) {
        QString line = label;
        if (m_media.file && !m_media.picture && m_media.exists) {
            // A document opens only its folder (a click never runs a file from the phone):
            // the line says so rather than promise the document itself.
            line += fileToOpen(*m_media.file) == *m_media.file ? u"  (apri)"_s // the same in every language
                                                               : Core::tr(u"  (apri la cartella)"_s);
            m_openable = true;
        } else if (m_media.file && !m_media.exists) {
            line += Core::tr(u"  · non ancora copiata sul PC"_s);
        }
        QFont italic = base;
        italic.setItalic(true);
        m_mediaLine = int(m_blocks.size());
        // The empty query leaves the media line unmarked, so a match is not shown in it.
        Block& b = addText(line, italic, m_openable ? Theme::primary() : Theme::onSurfaceVariant(), {}, inner);
        const int top = y;
        place(b);
        // The area ends at the line itself, without the gap that place added below. Its width is
        // provisional until the content width is known.
        if (m_openable)
            m_openRect = QRect(PAD_X, top, inner, y - LINE_GAP - top);
    }

    if (!message.text.isEmpty()) {
        m_textLine = int(m_blocks.size());
        Block& text = addText(message.text, base, Theme::onSurface(), options.query, inner);
        place(text);
        const QList<ChatSearch::Span> spans = ChatSearch::matchSpans(message.text, options.query);
        // A match in the sender line lies higher and keeps its place. Otherwise this is the top of
        // the laid-out line holding the first match, which may be far down in a wrapped text.
        if (!spans.isEmpty() && m_firstMatchY < 0)
            m_firstMatchY = text.at.y() + int(text.layout->lineForTextPosition(spans.first().start).y());
    }

    Block& date = addText(fmtChatDate(message.date), smallFont(), Theme::onSurfaceVariant(), {}, inner);
    const int dateWidth = int(std::ceil(date.layout->lineAt(0).naturalTextWidth()));
    // The date comes last because it is aligned to the right edge of the final content, which it
    // may itself widen. With a content of 200 and a date of 60 it starts 140 after the left
    // padding.
    contentWidth = qMin(inner, qMax(contentWidth, dateWidth));
    date.at = QPoint(PAD_X + contentWidth - dateWidth, y);
    y += int(std::ceil(date.layout->boundingRect().height())) + PAD_Y;

    // Shrinks the click area of a media line to the final content. A picture has no media line and
    // keeps its own rectangle.
    if (m_openable && m_mediaLine >= 0)
        m_openRect.setWidth(contentWidth);
    m_size = QSize(contentWidth + 2 * PAD_X, y);
}

QStringList Bubble::lines() const
{
    QStringList out;
    for (const Block& b : m_blocks)
        out.append(b.text);
    return out;
}

// Cuts the stored text at the line positions of the layout, which is possible only because the
// drawn text has the same length. A message without text gives an empty list.
QStringList Bubble::textLines() const
{
    QStringList out;
    if (m_textLine < 0)
        return out;
    const Block& b = m_blocks[size_t(m_textLine)];
    for (int i = 0; i < b.layout->lineCount(); ++i) {
        const QTextLine line = b.layout->lineAt(i);
        QString piece = b.text.mid(line.textStart(), line.textLength());
        // A line's range can include its break, and CR LF is two characters, hence a loop.
        while (!piece.isEmpty() && isBreak(piece.back()))
            piece.chop(1);
        out.append(piece);
    }
    return out;
}

QString Bubble::copyText() const
{
    if (m_textLine >= 0)
        return m_blocks[size_t(m_textLine)].text;
    if (m_mediaLine >= 0)
        return m_blocks[size_t(m_mediaLine)].text;
    return {};
}

void Bubble::paint(QPainter* p, QPoint topLeft, bool selected) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel inside the bubble's size, so that the two-pixel outline of the current match
    // is not cut off.
    const QRectF frame = QRectF(topLeft, m_size).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(frame, RADIUS, RADIUS);
    p->fillPath(shape, m_fromMe ? fromMeColour() : Theme::surface());
    // Laid over the background before picture and text, which keep their own colours.
    if (selected) {
        QColor tint = Theme::primary();
        tint.setAlpha(36);
        p->fillPath(shape, tint);
    }
    if (m_current)
        p->strokePath(shape, QPen(currentMatchColour(), 2));

    if (!m_pictureRect.isEmpty()) {
        const QRect target = m_pictureRect.translated(topLeft);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(target), PICTURE_RADIUS, PICTURE_RADIUS);
        // The clip rounds the picture's corners and is lifted again before the texts are drawn.
        // Until the image is ready, a plain area of the same shape stands in.
        if (m_media.thumb == BubbleMedia::Thumb::Ready) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->setClipPath(clip);
            p->drawImage(target, m_media.image);
            p->setClipping(false);
        } else {
            p->fillPath(clip, Theme::surfaceContainer());
        }
    }
    for (const Block& b : m_blocks) {
        p->setPen(b.colour);
        b.layout->draw(p, QPointF(topLeft + b.at));
    }
    p->restore();
}

} // namespace Pc::Ui
