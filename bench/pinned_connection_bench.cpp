// Many small uploads to the project's HTTPS server on loopback: PinnedConnection (one
// kept-alive socket per worker on the caller's event loop) against PinnedClient
// (QNetworkAccessManager), the same bodies read from the same file, WORKERS uploads in
// flight. The server runs on its own thread; the client's CPU time is the process's
// minus the server thread's.
// Usage: pinned_connection_bench [COUNT=5000] [BODY_BYTES=10240] [WORKERS=4]
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "core/identity/identity.h"
#include "core/transfer/pinnedclient.h"
#include "core/transfer/pinnedconnection.h"
#include "core/transfer/replywait.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Core::Transfer::PinnedClient;
using Core::Transfer::PinnedConnection;

namespace {

struct Figures {
    double wallMs = 0;
    double clientCpuMs = 0;
    int failures = 0;
};

// Sums user and system time over all threads, the server's included; measure() subtracts that
// share.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Reads the clock of the calling thread, so it has to run on the thread being measured;
// ServerThread::cpuMs sends it there.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The server and its CPU clock, on its own thread.
class ServerThread {
public:
    explicit ServerThread(const Core::Identity::Identity& identity)
    {
        m_thread.start();
        // The context object now belongs to the server thread, so functions invoked on it run in
        // that thread's event loop. The blocking calls made through it must come from another
        // thread, or they would wait for themselves.
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, tls = identity.securityContext()] {
                // Created inside the thread, so the server's sockets are served by that thread's
                // event loop and not by the client's.
                m_server = new Core::Http::HttpServer(tls, [](Core::Http::HttpRequest& q, Core::Http::HttpResponse& r) {
                    return answer(q, r);
                });
                // Port 0 lets the system choose, so the real port is known only after listen. The
                // constructor blocks until it is stored, which lets port() read it without a lock.
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // The server has to be deleted on its own thread while that thread's loop still runs, so
        // this comes before quit(). After wait() the thread has ended and the members can be
        // destroyed.
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    double cpuMs()
    {
        double ms = 0;
        QMetaObject::invokeMethod(
            &m_context, [&ms] { ms = threadCpuMs(); }, Qt::BlockingQueuedConnection);
        return ms;
    }

private:
    // Answers with the number of bytes received, as decimal text. The workers compare it with the
    // file's size, so a truncated upload counts as a failure even with status 200.
    static QCoro::Task<> answer(Core::Http::HttpRequest& request, Core::Http::HttpResponse& response)
    {
        const QByteArray body = co_await request.readAll(1 << 20);
        response.send(200, "text/plain", QByteArray::number(body.size()));
    }

    QThread m_thread;
    QObject m_context;
    Core::Http::HttpServer* m_server = nullptr;
    quint16 m_port = 0;
};

// Sends its uploads one after the other over a single connection, so the number of workers is the
// number in flight. Strings and URL are taken by value because the coroutine outlives the call
// that starts it; failures must stay valid until the task ends.
QCoro::Task<> connectionWorker(QString fingerprint, QUrl url, QString path, int count, int* failures)
{
    PinnedConnection connection(fingerprint);
    for (int i = 0; i < count; ++i) {
        // The file is the request's body and is read while the upload runs, so it has to live
        // until the answer has been awaited. It is opened anew for each upload, as in
        // clientWorker.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        try {
            auto task = connection.request("POST", url, {{"Content-Type", "application/octet-stream"}}, &file,
                                           file.size());
            const PinnedConnection::Answer answer = co_await task;
            *failures += answer.status == 200 && answer.body == QByteArray::number(file.size()) ? 0 : 1;
        } catch (const std::exception&) {
            // An exception counts as one failed upload and the loop goes on, so the planned number
            // is still attempted.
            ++*failures;
        }
    }
}

QCoro::Task<> clientWorker(PinnedClient* client, QUrl url, QString path, int count, int* failures)
{
    for (int i = 0; i < count; ++i) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
        request.setHeader(QNetworkRequest::ContentLengthHeader, file.size());
        QNetworkReply* reply = client->post(request, &file);
        auto finished = Core::Transfer::replyFinished(reply);
        // The reply reads from the local file, so the coroutine must not leave this iteration
        // before the reply has finished.
        co_await finished;
        // Without an HTTP answer the status attribute is empty and converts to 0, so network
        // errors count as failures too.
        const bool stored = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
                            && reply->readAll() == QByteArray::number(file.size());
        *failures += stored ? 0 : 1;
        // The caller owns the reply; it is released later from the event loop, not in the middle
        // of its own signal handling.
        reply->deleteLater();
    }
}

// QCoro tasks start running when they are created, so the workers already overlap and awaiting
// them in order only collects their ends. The vector is held by value to keep the tasks alive
// meanwhile.
QCoro::Task<> all(std::vector<QCoro::Task<>> tasks)
{
    for (auto& task : tasks)
        co_await task;
}

template <typename StartWorkers>
Figures measure(ServerThread& server, StartWorkers start)
{
    // Both sides go through here, so they are measured alike. The client's CPU is the process's
    // growth minus the server thread's: 900 ms in all with 400 ms on the server leaves 500 ms.
    // Helper threads of the client stay included.
    Figures f;
    const double serverBefore = server.cpuMs();
    const double processBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    // The workers are started inside the measured span, and waitFor runs the event loop on this
    // thread until the last one ends. Their pointer to f.failures is valid because f outlives the
    // wait.
    QCoro::waitFor(all(start(&f.failures)));
    f.wallMs = double(wall.nsecsElapsed()) / 1e6;
    f.clientCpuMs = (processCpuMs() - processBefore) - (server.cpuMs() - serverBefore);
    return f;
}

// The optional holds a value whenever this returns normally, which is why main dereferences it
// directly.
QCoro::Task<std::optional<Core::Identity::Identity>> identityIn(QString folder)
{
    auto loading = Core::Identity::Identity::loadOrCreateIn(folder);
    Core::Identity::Identity identity = co_await loading;
    co_return identity;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Results on standard output, log lines (mirrored to standard output) on standard error.
    std::fflush(stdout);
    // The original standard output is duplicated before descriptor 1 is redirected; in the other
    // order, results would go to standard error as well. The flush before it sends buffered text
    // to the old target.
    FILE* results = fdopen(dup(fileno(stdout)), "w");
    dup2(fileno(stderr), fileno(stdout));

    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int bodyBytes = argc > 2 ? std::atoi(argv[2]) : 10240;
    const int workers = std::max(1, argc > 3 ? std::atoi(argv[3]) : 4);
    QTemporaryDir dir;
    qputenv("VELLMORA_DATA_DIR", dir.filePath(u"data"_s).toUtf8());
    const QString path = dir.filePath(u"body.bin"_s);
    QFile body(path);
    body.open(QIODevice::WriteOnly);
    body.write(QByteArray(bodyBytes, 'v'));
    body.close();

    const Core::Identity::Identity identity = *QCoro::waitFor(identityIn(dir.filePath(u"identity"_s)));
    ServerThread server(identity);
    const QUrl url(u"https://127.0.0.1:%1/upload"_s.arg(server.port()));
    // The division drops the remainder: 10 uploads over 4 workers make 2 each, so 8 are sent, and
    // the report prints that product rather than COUNT. With fewer uploads than workers none are
    // sent.
    const int each = count / workers;

    // The clients pin the fingerprint of the same identity that gives the server its TLS context.
    const Figures lean = measure(server, [&](int* failures) {
        std::vector<QCoro::Task<>> tasks;
        for (int w = 0; w < workers; ++w)
            tasks.push_back(connectionWorker(identity.fingerprint(), url, path, each, failures));
        return tasks;
    });
    // One client is shared by all its workers, while each connectionWorker has its own connection.
    // It must outlive the measurement, since the workers hold a pointer to it.
    PinnedClient client(identity.fingerprint());
    const Figures reference = measure(server, [&](int* failures) {
        std::vector<QCoro::Task<>> tasks;
        for (int w = 0; w < workers; ++w)
            tasks.push_back(clientWorker(&client, url, path, each, failures));
        return tasks;
    });

    const int sent = each * workers;
    std::fprintf(results, "%d uploads of %d bytes, %d in flight\n", sent, bodyBytes, workers);
    std::fprintf(results, "PinnedConnection: %.0f ms wall, %.0f ms client CPU, %d failed\n", lean.wallMs,
                 lean.clientCpuMs, lean.failures);
    std::fprintf(results, "PinnedClient:     %.0f ms wall, %.0f ms client CPU, %d failed\n", reference.wallMs,
                 reference.clientCpuMs, reference.failures);
    std::fprintf(results, "ratio (PinnedClient / PinnedConnection): wall %.2f, client CPU %.2f\n",
                 reference.wallMs / lean.wallMs, reference.clientCpuMs / lean.clientCpuMs);
    std::fclose(results);
    // A failed upload on either side makes the exit status 1, so a script can tell that the times
    // cover incomplete work.
    return lean.failures + reference.failures == 0 ? 0 : 1;
}
