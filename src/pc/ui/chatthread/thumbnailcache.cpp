/*
 * Hands out scaled pictures by path, decoding them on a worker. request answers at once from
 * m_images or m_failed, or else queues the path; startNext moves queued paths into m_running, and
 * finished files the result, announces it and starts the next.
 */
#include "pc/ui/chatthread/thumbnailcache.h"

#include "core/async.h"
#include "core/onworker.h"

#include <QImageReader>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

// About forty phone pictures at 520 px wide.
constexpr qsizetype CACHE_BYTES = 48 * 1024 * 1024;
// Decodes at once; the rest wait, the latest request first (it is the one on screen).
constexpr int MAX_RUNNING = 2;
// Requests beyond this are forgotten, oldest first; a picture scrolled back into view asks again.
constexpr int MAX_QUEUED = 48;

qsizetype costOf(const QImage& image)
{
    // In KiB to match setMaxCost; at least 1, so a tiny picture still counts.
    return qMax<qsizetype>(1, image.sizeInBytes() / 1024);
}

} // namespace

ThumbnailCache::ThumbnailCache(QObject* parent) : QObject(parent)
{
    m_images.setMaxCost(CACHE_BYTES / 1024);
}

ThumbnailCache::~ThumbnailCache() = default;

ThumbnailCache::State ThumbnailCache::request(const QString& path, QImage* image)
{
    if (const QImage* cached = m_images.object(path)) {
        *image = *cached;
        return State::Ready;
    }
    if (m_failed.contains(path))
        return State::Failed;
    if (!m_running.contains(path)) {
        // Asking again moves a waiting path to the end of the queue, where startNext takes from.
        m_queue.removeOne(path);
        m_queue.append(path);
        while (m_queue.size() > MAX_QUEUED)
            m_queue.removeFirst();
        startNext();
    }
    return State::Pending;
}

QImage ThumbnailCache::decode(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > DECODE_WIDTH) {
        // 64-bit because the product can overflow an int; at least 1 for very flat pictures.
        const qint64 height = qMax<qint64>(1, qint64(full.height()) * DECODE_WIDTH / full.width());
        reader.setScaledSize(QSize(DECODE_WIDTH, int(qMin<qint64>(height, 1 << 15))));
    }
    QImage image = reader.read();
    // Still too wide when the reader gave no size or the rotation swapped the sides.
    if (!image.isNull() && image.width() > DECODE_WIDTH)
        image = image.scaledToWidth(DECODE_WIDTH, Qt::SmoothTransformation);
    return image;
}

void ThumbnailCache::startNext()
{
    while (m_running.size() < MAX_RUNNING && !m_queue.isEmpty()) {
        const QString path = m_queue.takeLast();
        m_running.insert(path);
        Core::runDetached(decodeAndKeep(path), u"Miniatura"_s);
    }
}

QCoro::Task<> ThumbnailCache::decodeAndKeep(QString path)
{
    // The cache may be destroyed while the decode runs; the pointer then reads null and the result
    // is dropped.
    QPointer<ThumbnailCache> self(this);
    QCoro::Task<QImage> decoding = Core::onWorker([path] { return decode(path); });
    const QImage image = co_await std::move(decoding);
    if (self)
        finished(path, image);
}

void ThumbnailCache::finished(const QString& path, const QImage& image)
{
    // Frees the slot for startNext below. The result is stored before ready is emitted, so a
    // handler can request it right away.
    m_running.remove(path);
    if (image.isNull())
        m_failed.insert(path);
    else
        m_images.insert(path, new QImage(image), costOf(image));
    emit ready(path);
    startNext();
}

} // namespace Pc::Ui
