#pragma once
// A small LocalSend-style phone receiver on 127.0.0.1 for the tests of the PC's sender:
// prepare-upload, upload and the note route, on the project's HTTPS server with its own
// throwaway certificate. It records what arrives and answers as a test configures it.
#include "core/http/httpserver.h"
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace TestSupport {

class TestPhone {
public:
    struct Upload {
        QString sessionId;
        QString fileId;
        QString token;
        QByteArray body;
        qint64 contentLength = -1;
        QByteArray contentType;
    };

    TestPhone();
    ~TestPhone();

    quint16 port() const;
    QString fingerprint() const;
    // The descriptor under which the PC sees this phone (address 127.0.0.1).
    Core::Identity::DeviceInfo target(const QString& alias = QStringLiteral("Telefono di prova")) const;

    // Configuration.
    int prepareStatus = 200;
    QByteArray prepareErrorBody;
    std::optional<QSet<QString>> wanted;  // file ids asked for; all when unset
    QHash<QString, int> uploadStatus;     // file id -> status other than 200
    int noteStatus = 200;
    QByteArray noteErrorBody;
    bool holdUploads = false;  // an upload is read in full and then never answered

    // What arrived.
    QList<Core::Json> prepares;
    QList<Upload> uploads;
    QList<Core::Json> notes;

private:
    QCoro::Task<> handle(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);

    QString m_fingerprint;
    std::unique_ptr<Core::Http::HttpServer> m_server;
    QHash<QString, QString> m_tokens;  // file id -> upload token of the last session
    QTimer m_release;                  // its timeout lets held uploads end
    int m_held = 0;
};

} // namespace TestSupport
