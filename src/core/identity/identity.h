#pragma once
#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <qcoro/qcorotask.h>

namespace Core::Identity {

// This device's certificate, key and fingerprint, kept as cert.pem and key.pem in the data
// folder. The fingerprint (SHA-256 of the certificate's DER, 64 upper-case hex digits) is
// the device's permanent identifier on the network. Immutable once loaded.
class Identity {
public:
    Identity(QString certPem, QString keyPem);

    const QString& certPem() const { return m_certPem; }
    const QString& keyPem() const { return m_keyPem; }
    const QString& fingerprint() const { return m_fingerprint; }

    // The identity of this device, created on first use (in the data folder).
    static QCoro::Task<Identity> loadOrCreate();
    // Same, in the given folder. Missing cert.pem or key.pem: a new pair replaces both.
    // A damaged existing file is never replaced: the failure reaches the caller.
    static QCoro::Task<Identity> loadOrCreateIn(QString folder);

    // Fingerprint of a PEM certificate text, independent of its line breaks.
    // Throws VellmoraError when the text holds no base64 certificate.
    static QString fingerprintOfPem(const QString& pem);
    // Same rule over DER bytes (a peer's certificate from a TLS handshake).
    static QString fingerprintOfDer(const QByteArray& der);

    // TLS server configuration presenting this certificate and key, asking clients for theirs.
    QSslConfiguration securityContext() const;

private:
    QString m_certPem;
    QString m_keyPem;
    QString m_fingerprint;
};

} // namespace Core::Identity
