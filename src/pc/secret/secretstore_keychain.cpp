// The desktop's secret service (through qtkeychain): the secret lives in the user's keyring,
// the settings hold only the entry's name. Without a secret service (a server, CI) every job
// fails quickly; a service that never answers is given up after the limit.
#include "pc/secret/secretstore.h"

#include "core/log.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace Pc::Secret {
namespace {

const QString SERVICE = u"Vellmora+"_s;
// The stored value: this prefix and the entry's key in the service.
const QString PREFIX = u"secret-service:"_s;
const QString ENTRY = u"whatsapp-key"_s;
// An entry never written: reading it only tells whether a service answers.
const QString PROBE = u"availability-probe"_s;

class KeychainStore final : public SecretStore {
public:
    explicit KeychainStore(std::chrono::milliseconds limit) : m_limit(limit) {}

    QCoro::Task<std::optional<QString>> protect(QString secret) override
    {
        auto* job = new QKeychain::WritePasswordJob(SERVICE);
        job->setKey(ENTRY);
        job->setTextData(secret);
        QCoro::Task<bool> writing = finished(job);
        if (!co_await std::move(writing))
            co_return std::nullopt;
        co_return PREFIX + ENTRY;
    }

    QCoro::Task<std::optional<QString>> unprotect(QString stored) override
    {
        if (!stored.startsWith(PREFIX) || stored.size() == PREFIX.size()) {
            // A value protected on another system (Windows) cannot be read here.
            Core::Log::e(QString::fromLatin1(FAILURE_LOG), u"voce del portachiavi non riconosciuta"_s);
            co_return std::nullopt;
        }
        auto* job = new QKeychain::ReadPasswordJob(SERVICE);
        job->setKey(stored.mid(PREFIX.size()));
        QPointer<QKeychain::ReadPasswordJob> guard(job);
        QCoro::Task<bool> reading = finished(job);
        if (!co_await std::move(reading) || !guard)
            co_return std::nullopt;
        const QString secret = guard->textData();
        if (secret.isEmpty())
            co_return std::nullopt;
        co_return secret;
    }

    QCoro::Task<void> forget(QString stored) override
    {
        if (!stored.startsWith(PREFIX) || stored.size() == PREFIX.size())
            co_return;
        auto* job = new QKeychain::DeletePasswordJob(SERVICE);
        job->setKey(stored.mid(PREFIX.size()));
        QCoro::Task<bool> deleting = finished(job);
        co_await std::move(deleting);
    }

    // Reads an entry that does not exist: a service answers "not found" (or asks the user to
    // unlock, which takes time: the service is there); no service gives another error at once.
    QCoro::Task<bool> available() override
    {
        auto* job = new QKeychain::ReadPasswordJob(SERVICE);
        job->setKey(PROBE);
        QCoro::Task<Answer> running = run(job);
        const Answer answer = co_await std::move(running);
        if (!answer.answered)
            co_return true;
        switch (answer.error) {
        case QKeychain::NoError:
        case QKeychain::EntryNotFound:
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser: co_return true;
        default: Core::Log::i(u"Portachiavi del sistema assente: "_s + answer.text); co_return false;
        }
    }

private:
    struct Answer {
        bool answered = false; // false: no answer within the limit, or the job went
        QKeychain::Error error = QKeychain::NoError;
        QString text;
    };

    // Starts the job and waits for it within the limit; the job deletes itself later.
    QCoro::Task<Answer> run(QKeychain::Job* job)
    {
        job->setAutoDelete(false);
        job->setInsecureFallback(false); // never a plain-text copy
        QPointer<QKeychain::Job> guard(job);
        job->start();
        // Awaitables are made before they are awaited: GCC mishandles temporaries in co_await.
        auto finishedSignal = qCoro(job, &QKeychain::Job::finished, m_limit);
        const auto answer = co_await std::move(finishedSignal);
        if (!guard)
            co_return Answer{};
        guard->deleteLater();
        if (!answer)
            co_return Answer{};
        co_return Answer{true, guard->error(), guard->errorString()};
    }

    // The job's outcome: false (logged) on an error or no answer.
    QCoro::Task<bool> finished(QKeychain::Job* job)
    {
        QCoro::Task<Answer> running = run(job);
        const Answer answer = co_await std::move(running);
        if (!answer.answered) {
            Core::Log::e(QString::fromLatin1(FAILURE_LOG), u"il servizio dei segreti non risponde"_s);
            co_return false;
        }
        if (answer.error != QKeychain::NoError) {
            Core::Log::e(QString::fromLatin1(FAILURE_LOG), answer.text);
            co_return false;
        }
        co_return true;
    }

    std::chrono::milliseconds m_limit;
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::system(std::chrono::milliseconds limit)
{
    return std::make_unique<KeychainStore>(limit);
}

} // namespace Pc::Secret
