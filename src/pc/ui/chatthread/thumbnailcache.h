#pragma once
// Picture thumbnails for the chat thread, decoded on worker threads and kept in a bounded
// memory cache. Interface thread only; `ready` tells when a requested picture has been
// decoded (or found undecodable), so the thread can lay the bubble out again.
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace Pc::Ui {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int DECODE_WIDTH = 520;

    explicit ThumbnailCache(QObject* parent = nullptr);
    ~ThumbnailCache() override;

    enum class State { Pending, Ready, Failed };
    // Starts a decode when the picture is neither cached nor under way; `image` is set when Ready.
    State request(const QString& path, QImage* image);

    // Decodes a picture scaled to DECODE_WIDTH wide (never enlarged); a null image when it
    // cannot be read.
    static QImage decode(const QString& path);

signals:
    void ready(const QString& path);

private:
    QCoro::Task<> decodeAndKeep(QString path);
    void startNext();
    void finished(const QString& path, const QImage& image);

    QCache<QString, QImage> m_images;
    QSet<QString> m_failed;
    QSet<QString> m_running;
    QStringList m_queue; // newest request last; served first
};

} // namespace Pc::Ui
