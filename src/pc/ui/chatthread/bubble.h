#pragma once
// One message laid out as a speech bubble: sender line, picture or media line, text and
// date, with the search matches marked. Built for the rows on screen only and painted by
// the thread's list; all phone-supplied texts are laid out as plain text.
#include "pc/whatsapp/wamessage.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTextLayout>

#include <memory>
#include <vector>
#include <optional>

class QPainter;

namespace Pc::Ui {

// The media file of a message as the bubble shows it.
struct BubbleMedia {
    std::optional<QString> file;
    bool exists = false;
    bool picture = false; // the name ends in .jpg, .jpeg, .png, .webp or .gif, any case
    // Only for an existing picture.
    enum class Thumb { None, Pending, Ready, Failed } thumb = Thumb::None;
    QImage image;

    static BubbleMedia of(const std::optional<QString>& file);
};

// What a click on a message's file opens: pictures, sound and video themselves; any other
// file (a document may be a program or a script from the phone) only its folder, so that a
// click never runs it.
QString fileToOpen(const QString& file);

struct BubbleOptions {
    int maxWidth = 460; // the whole bubble
    bool showSender = false;
    QString query;        // normalized; empty: nothing marked
    bool current = false; // the message at the current search result
};

class Bubble {
public:
    static constexpr int MAX_WIDTH = 460;
    static constexpr int THUMB_WIDTH = 260;

    Bubble(const WhatsApp::WaMessage& message, BubbleMedia media, const BubbleOptions& options);
    Bubble(const Bubble&) = delete;
    Bubble& operator=(const Bubble&) = delete;

    QSize size() const { return m_size; }
    bool fromMe() const { return m_fromMe; }
    // The part that opens the file when clicked (picture or media line), relative to the
    // bubble's top left; empty when nothing opens.
    QRect openRect() const { return m_openRect; }
    QString openPath() const { return m_openable ? *m_media.file : QString(); }
    bool showsThumbnail() const { return m_media.thumb == BubbleMedia::Thumb::Ready; }
    // The texts of the blocks, top to bottom (sender, media line, text, date), as stored.
    QStringList lines() const;
    // The message text's lines as laid out on screen, top to bottom, each as stored without
    // its line break: a text written over several lines keeps them, wrapping adds more.
    QStringList textLines() const;
    // Where the first search match lies, from the bubble's top (the top of its line); -1 when
    // nothing is marked. A thread brings it into view in a message taller than the window.
    int firstMatchY() const { return m_firstMatchY; }
    // The text a copy of this message gives: its text, else its media line.
    QString copyText() const;

    void paint(QPainter* p, QPoint topLeft, bool selected) const;

private:
    struct Block {
        QString text; // as stored; the layout holds the text as drawn (same length)
        std::unique_ptr<QTextLayout> layout;
        QColor colour;
        QPoint at; // relative to the bubble
    };
    Block& addText(const QString& text, const QFont& font, const QColor& colour, const QString& query, int width);

    bool m_fromMe = false;
    bool m_current = false;
    BubbleMedia m_media;
    bool m_openable = false;
    QRect m_openRect;
    QRect m_pictureRect;
    std::vector<Block> m_blocks;
    int m_mediaLine = -1; // index in m_blocks
    int m_textLine = -1;
    int m_firstMatchY = -1;
    QSize m_size;
};

} // namespace Pc::Ui
