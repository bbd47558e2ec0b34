// decryptCrypt15File: the decryption runs on a pool thread that shares nothing with the
// caller; progress fractions are posted to the caller's thread and the final text ("ok" or
// the error's message) comes back as the worker's result.
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/diskfull.h"
#include "core/errors.h"
#include "core/privatefiles.h"
#include "core/translations.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {
namespace {

const QString OK_MESSAGE = u"ok"_s;

// The worker's end of the channel. Closed by the caller when it stops listening; the worker
// then stops at its next chunk.
class _Channel {
public:
    _Channel(QObject* receiver, const std::function<void(double)>* onProgress)
        : m_receiver(receiver), m_onProgress(onProgress)
    {}

    // Posts a fraction to the caller's thread; false once the channel is closed.
    bool sendProgress(double fraction)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        // The receiver outlives every delivery: it is destroyed only after close(), and Qt
        // drops events still queued for a destroyed object.
        QMetaObject::invokeMethod(
            m_receiver,
            [cb = m_onProgress, fraction] {
                if (*cb)
                    (*cb)(fraction);
            },
            Qt::QueuedConnection);
        return true;
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }

private:
    std::mutex m_mutex;
    bool m_closed = false;
    QObject* m_receiver;
    const std::function<void(double)>* m_onProgress;
};

struct _Abandoned {};

QString _decryptEntry(const std::shared_ptr<_Channel>& channel, const QString& input, const QString& output,
                      const QByteArray& rootKey)
{
    try {
        _decrypt(input, output, rootKey, [&channel](double fraction) {
            if (!channel->sendProgress(fraction))
                throw _Abandoned{};
        });
        return OK_MESSAGE;
    } catch (const WaCryptException& e) {
        return e.message();
    } catch (const _Abandoned&) {
        return {};
    } catch (const Core::FileSystemError& e) {
        if (Core::isDiskFullCode(e.osError()))
            return Core::tr(u"Il disco di {a} è pieno: libera spazio su quel disco e riprova."_s,
                            QDir::toNativeSeparators(QFileInfo(e.path()).absolutePath()));
        return Core::tr(u"Non riesco ad aprire questo backup ({a})."_s, e.message());
    } catch (const Core::VellmoraError& e) {
        return Core::tr(u"Non riesco ad aprire questo backup ({a})."_s, e.message());
    } catch (const std::exception& e) {
        return Core::tr(u"Non riesco ad aprire questo backup ({a})."_s, QString::fromUtf8(e.what()));
    }
}

// The caller's end: receives the progress on the caller's thread and closes the channel when
// the operation ends either way. Kept out of the coroutine body so that the frame holds one
// plain object.
class _Listener {
public:
    explicit _Listener(std::function<void(double)> onProgress)
        : m_onProgress(std::move(onProgress)), m_channel(std::make_shared<_Channel>(&m_receiver, &m_onProgress))
    {}
    ~_Listener() { m_channel->close(); }
    _Listener(const _Listener&) = delete;
    _Listener& operator=(const _Listener&) = delete;

    QFuture<QString> start(const QString& input, const QString& output, const QByteArray& rootKey) const
    {
        return QtConcurrent::run(
            [channel = m_channel, input, output, rootKey] { return _decryptEntry(channel, input, output, rootKey); });
    }

private:
    std::function<void(double)> m_onProgress;
    QObject m_receiver;
    std::shared_ptr<_Channel> m_channel;
};

} // namespace

QCoro::Task<void> decryptCrypt15File(QString input, QString output, QByteArray rootKey,
                                     std::function<void(double)> onProgress)
{
    const auto listener = std::make_unique<_Listener>(std::move(onProgress));
    QFuture<QString> future = listener->start(input, output, rootKey);
    const QString result = co_await future;
    if (result != OK_MESSAGE)
        throw WaCryptException(result);
}

QString newDecryptFolder()
{
    return Core::makePrivateTempDir(QString::fromLatin1(DECRYPT_FOLDER_PREFIX));
}

} // namespace Pc::WhatsApp
