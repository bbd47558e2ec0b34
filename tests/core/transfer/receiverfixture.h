/*
 * Gives a derived test class a running receiver and the means to talk to it over HTTPS. A test
 * calls prepare() for a session, hands the ids and tokens of the answer to upload(), and then
 * compares the folders on disk and the recorded lists. The default arguments describe a backup
 * from PHONE_A with its own token, so a test names only what it changes.
 */
#pragma once
// A Receiver started on 127.0.0.1 (port 0) with a throwaway identity, temporary receive
// and backup folders and ports that record what the receiver reports. Two phones are
// paired: PHONE_A ("Pixel") and PHONE_B ("Galaxy").
#include "core/jsonutil.h"
#include "core/transfer/backupactivity.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/receiver.h"
#include "httpsclient.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class ReceiverFixture : public ::testing::Test {
protected:
    static inline const QString PHONE_A = QStringLiteral(
        "AAAA000000000000000000000000000000000000000000000000000000000001");
    static inline const QString PHONE_B = QStringLiteral(
        "BBBB000000000000000000000000000000000000000000000000000000000002");
    static inline const QString TOKEN_A = QStringLiteral("token-a");
    static inline const QString TOKEN_B = QStringLiteral("token-b");

    void SetUp() override;
    void TearDown() override;

    // Makes a new client on each call with the port of the running receiver, so it works only
    // between SetUp and TearDown.
    HttpsClient client() const { return HttpsClient(quint16(m_receiver->port())); }
    // POST prepare-upload for a phone; files: id -> {fileName, size, metadata}.
    HttpsClient::Response prepare(const Core::Json& files, bool backup = true, const QString& fingerprint = PHONE_A,
                                  const QString& token = TOKEN_A, const QString& alias = QStringLiteral("Pixel"));
    static Core::Json prepareBody(const Core::Json& files, bool backup = true, const QString& fingerprint = PHONE_A,
                                  const QString& token = TOKEN_A, const QString& alias = QStringLiteral("Pixel"));
    HttpsClient::Response upload(const QString& session, const QString& fileId, const QString& token,
                                 const QByteArray& body, std::optional<qint64> offset = std::nullopt);
    HttpsClient::Response cancel(const QString& session, bool done);
    static QByteArray uploadTarget(const QString& session, const QString& fileId, const QString& token,
                                   std::optional<qint64> offset = std::nullopt);
    static Core::Json json(const HttpsClient::Response& r);
    static Core::Json file(const QString& name, qint64 size, const QString& modified = {}, const QString& original = {});

    QString backupRoot() const { return m_dir.path() + QStringLiteral("/backup"); }
    QString receiveRoot() const { return m_dir.path() + QStringLiteral("/received"); }
    // Built from the alias alone under backupRoot(); it does not follow m_backupRootOverride.
    QString phoneFolder(const QString& name = QStringLiteral("Pixel")) const { return backupRoot() + u'/' + name; }

    // Defined in the .cpp file. Test files can still destroy the fixture, because a shared_ptr
    // stores its deleter when the object is made; a unique_ptr would need the full type there.
    struct Ports;

    QTemporaryDir m_dir;
    std::shared_ptr<Ports> m_ports; // outlives the receiver
    // Shared with the receiver, so the index store lives on if a test replaces the receiver.
    std::shared_ptr<Core::Transfer::BackupIndexStore> m_indexStore = std::make_shared<Core::Transfer::BackupIndexStore>();
    std::unique_ptr<Core::Transfer::Receiver> m_receiver;
    std::optional<QString> m_backupRootOverride;
    bool m_backupAvailable = true;
    QDateTime m_now;
    QList<Core::Transfer::BackupActivity> m_activities;
    QList<Core::Transfer::ReceivedFile> m_received;
    // Failed receives and refused stores both land here, in order of arrival.
    QStringList m_statuses;
    QStringList m_receiving;
};
