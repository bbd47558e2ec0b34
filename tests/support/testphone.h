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

#include <chrono>
#include <memory>
#include <optional>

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
    std::optional<QSet<QString>> wanted; // file ids asked for; all when unset
    QHash<QString, int> uploadStatus;    // file id -> status other than 200
    int noteStatus = 200;
    QByteArray noteErrorBody;
    bool holdUploads = false; // an upload is read in full and then never answered
    // A receiver whose user must accept: the answer to prepare-upload comes this late, or,
    // with holdPrepares, only after acceptHeld() (never, if it is not called).
    std::chrono::milliseconds prepareDelay{0};
    bool holdPrepares = false;
    // A receiver that wants this PIN (?pin=) with its offers: 401 without it or with a wrong
    // one, 429 once wrong PINs reach pinAttempts.
    std::optional<QString> pin;
    int pinAttempts = 3;

    // What arrived.
    QList<Core::Json> prepares;
    QList<Upload> uploads;
    QList<Core::Json> notes;
    QList<std::optional<QString>> pinsGiven; // the ?pin= of every prepare-upload
    QList<std::optional<QString>> cancels;   // the sessionId of every /cancel
    int preparesWaiting() const { return m_waiting; }

    void acceptHeld();

private:
    QCoro::Task<> handle(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response);

    QString m_fingerprint;
    std::unique_ptr<Core::Http::HttpServer> m_server;
    QHash<QString, QString> m_tokens; // file id -> upload token of the last session
    QTimer m_release;                 // its timeout lets held uploads end
    QTimer m_accept;                  // its timeout answers held offers
    int m_held = 0;
    int m_waiting = 0;
    int m_wrongPins = 0;
};

} // namespace TestSupport
