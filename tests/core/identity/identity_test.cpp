#include "core/identity/identity.h"

#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslCertificateExtension>
#include <QSslKey>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Identity::Identity;

namespace {

std::optional<Identity> load(const QString& folder)
{
    return QCoro::waitFor([](QString dir) -> QCoro::Task<std::optional<Identity>> {
        try {
            co_return co_await Identity::loadOrCreateIn(dir);
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }(folder));
}

class IdentityTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(IdentityTest, CreatesTheCertificateOnceAndKeepsItStable)
{
    const qint64 logMark = TestSupport::logLength();
    const auto first = load(m_dir.path());
    ASSERT_TRUE(first);
    const QByteArray certBytes = TestSupport::readFile(file(u"cert.pem"_s));
    const auto second = load(m_dir.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fingerprint(), first->fingerprint());
    EXPECT_EQ(TestSupport::readFile(file(u"cert.pem"_s)), certBytes);
    EXPECT_EQ(first->certPem(), QString::fromUtf8(certBytes));
    EXPECT_TRUE(TestSupport::logContains(u"Creo un nuovo certificato per questo dispositivo"_s, logMark));
}

TEST_F(IdentityTest, CertificateAndKeyHaveTheAgreedForm)
{
    const auto identity = load(m_dir.path());
    ASSERT_TRUE(identity);
    const QSslCertificate cert(identity->certPem().toUtf8(), QSsl::Pem);
    ASSERT_FALSE(cert.isNull());
    EXPECT_EQ(cert.version(), "3");
    EXPECT_EQ(cert.serialNumber(), "01");
    EXPECT_EQ(cert.subjectInfo(QSslCertificate::CommonName), QStringList{u"Vellmora"_s});
    EXPECT_EQ(cert.issuerInfo(QSslCertificate::CommonName), QStringList{u"Vellmora"_s});
    EXPECT_TRUE(cert.extensions().isEmpty());
    EXPECT_EQ(cert.effectiveDate().daysTo(cert.expiryDate()), 3650);
    EXPECT_LE(qAbs(cert.effectiveDate().secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_EQ(cert.publicKey().algorithm(), QSsl::Rsa);
    EXPECT_EQ(cert.publicKey().length(), 2048);
    const QByteArray der = cert.toDer();
    EXPECT_TRUE(der.contains(QByteArray::fromHex("13085665") + "llmora")) << "CN as PrintableString";
    EXPECT_TRUE(der.contains(QByteArray::fromHex("06092a864886f70d01010b"))) << "sha256WithRSAEncryption";
    EXPECT_TRUE(cert.publicKey().toDer().contains(QByteArray::fromHex("0203010001"))) << "exponent 65537";
    EXPECT_EQ(identity->fingerprint(), QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex().toUpper()));
    EXPECT_TRUE(identity->keyPem().startsWith(u"-----BEGIN PRIVATE KEY-----\n"_s));
    EXPECT_FALSE(QSslKey(identity->keyPem().toUtf8(), QSsl::Rsa, QSsl::Pem).isNull());
    for (const QString& pem : {identity->certPem(), identity->keyPem()}) {
        for (const QString& line : pem.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_LE(line.size(), 64);
    }
    EXPECT_FALSE(identity->securityContext().localCertificate().isNull());
}

TEST_F(IdentityTest, MissingKeyMakesANewPair)
{
    const auto first = load(m_dir.path());
    ASSERT_TRUE(first);
    ASSERT_TRUE(QFile::remove(file(u"key.pem"_s)));
    const auto second = load(m_dir.path());
    ASSERT_TRUE(second);
    EXPECT_NE(second->fingerprint(), first->fingerprint());
    EXPECT_TRUE(QFile::exists(file(u"key.pem"_s)));
    EXPECT_EQ(Identity::fingerprintOfPem(QString::fromUtf8(TestSupport::readFile(file(u"cert.pem"_s)))),
              second->fingerprint());
}

TEST_F(IdentityTest, KeyAndCertificateAreReadableByTheOwnerOnly)
{
    ASSERT_TRUE(load(m_dir.path()));
    for (const QString& name : {u"key.pem"_s, u"cert.pem"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(TestSupport::othersCanAccess(file(name)));
        // As older versions left them: readable by everyone. The next start narrows them.
        ASSERT_TRUE(QFile::setPermissions(file(name), QFile::permissions(file(name)) | QFileDevice::ReadOther));
    }
    const QByteArray key = TestSupport::readFile(file(u"key.pem"_s));
    ASSERT_TRUE(load(m_dir.path()));
    EXPECT_FALSE(TestSupport::othersCanAccess(file(u"key.pem"_s)));
    EXPECT_FALSE(TestSupport::othersCanAccess(file(u"cert.pem"_s)));
    EXPECT_EQ(TestSupport::readFile(file(u"key.pem"_s)), key);
}

TEST_F(IdentityTest, DamagedCertificateIsReportedAndKept)
{
    TestSupport::writeFile(file(u"cert.pem"_s),
                           "-----BEGIN CERTIFICATE-----\n!!not base64!!\n-----END CERTIFICATE-----\n");
    TestSupport::writeFile(file(u"key.pem"_s), "key");
    EXPECT_FALSE(load(m_dir.path()));
    EXPECT_EQ(TestSupport::readFile(file(u"key.pem"_s)), "key");
}

TEST_F(IdentityTest, FingerprintIgnoresLineBreaks)
{
    const auto identity = load(m_dir.path());
    ASSERT_TRUE(identity);
    QString crlf = identity->certPem();
    crlf.replace(u"\n"_s, u"\r\n"_s);
    EXPECT_EQ(Identity::fingerprintOfPem(crlf), identity->fingerprint());
    QString oneLine = identity->certPem();
    oneLine.remove(u'\n');
    EXPECT_EQ(Identity::fingerprintOfPem(oneLine), identity->fingerprint());
    EXPECT_EQ(identity->fingerprint().size(), 64);
    EXPECT_EQ(identity->fingerprint(), identity->fingerprint().toUpper());
}

} // namespace
