/*
 * Produces the certificate and key pair that identifies this device and turns it into a TLS
 * configuration. loadOrCreateIn() first makes sure both files exist, then reads them back from
 * disk, so a fresh pair and an existing one reach the constructor by the same path. The
 * constructor derives the fingerprint from the PEM text, so a certificate that is not valid base64
 * throws before an object exists. The key text is first parsed in securityContext().
 */
#include "core/identity/identity.h"

#include "core/appdatadir.h"
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/identity/selfsignedcert.h"
#include "core/identity/tlspolicy.h"
#include "core/log.h"
#include "core/privatefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace Core::Identity {
namespace {

const QString CERT_FILE = u"cert.pem"_s;
const QString KEY_FILE = u"key.pem"_s;

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(file.errorString(), path, int(file.error()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The fingerprint is computed from m_certPem, not from the parameter, which has been moved from by
// then. This relies on m_certPem being declared before m_fingerprint in the class.
Identity::Identity(QString certPem, QString keyPem)
    : m_certPem(std::move(certPem)), m_keyPem(std::move(keyPem)), m_fingerprint(fingerprintOfPem(m_certPem))
{}

QCoro::Task<Identity> Identity::loadOrCreate()
{
    return loadOrCreateIn(appDataDir());
}

// The folder is taken by value because it is used again after the co_await, when a caller's
// reference might no longer exist.
QCoro::Task<Identity> Identity::loadOrCreateIn(QString folder)
{
    const QString certPath = QDir(folder).filePath(CERT_FILE);
    const QString keyPath = QDir(folder).filePath(KEY_FILE);
    if (!QFile::exists(certPath) || !QFile::exists(keyPath)) {
        Log::i(u"Creo un nuovo certificato per questo dispositivo"_s);
        const SelfSignedCert fresh = co_await QtConcurrent::run(&SelfSignedCert::generate);
        QDir().mkpath(folder);
        writeFileAtomically(certPath, fresh.certPem, FileAccess::OwnerOnly);
        writeFileAtomically(keyPath, fresh.keyPem, FileAccess::OwnerOnly);
    } else {
        // Files written by older versions were readable by every user of the computer.
        // Failing to narrow them is no reason to stop: the files are still usable.
        try {
            restrictToOwner(keyPath);
            restrictToOwner(certPath);
        } catch (const FileSystemError& e) {
            Log::e(u"Certificato di questo dispositivo non protetto"_s, e);
        }
    }
    co_return Identity(readText(certPath), readText(keyPath));
}

QString Identity::fingerprintOfPem(const QString& pem)
{
    // Removes the "-----BEGIN CERTIFICATE-----" and END lines; with the white space gone too, only
    // the base64 body is left.
    static const QRegularExpression armour(u"-----[^-]+-----"_s);
    static const QRegularExpression blank(u"\\s"_s);
    QString body = pem;
    body.remove(armour).remove(blank);
    // Aborting on errors matters: the default decoding skips invalid characters and would give a
    // damaged text a fingerprint of its own.
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw VellmoraError(u"certificato PEM non valido"_s);
    return fingerprintOfDer(decoded.decoded);
}

QString Identity::fingerprintOfDer(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().toUpper());
}

QSslConfiguration Identity::securityContext() const
{
    const QSslCertificate cert(m_certPem.toUtf8(), QSsl::Pem);
    const QSslKey key(m_keyPem.toUtf8(), QSsl::Rsa, QSsl::Pem);
    // Both are null when their PEM text does not parse, and the key also when it is not RSA.
    if (cert.isNull() || key.isNull())
        throw VellmoraError(u"certificato o chiave non utilizzabili per TLS"_s);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(key);
    // A client's certificate is asked for but not required and not validated (it is
    // self-signed): what it proves is that the client holds the key of that fingerprint.
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    restrictCiphers(tls);
    return tls;
}

} // namespace Core::Identity
