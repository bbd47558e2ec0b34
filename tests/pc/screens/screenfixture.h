#pragma once
// A real home controller for the screen tests: a fresh data folder with a backup folder,
// the receiver on a free loopback port, and helpers that pair phones and report activity
// through the controller's own operations.
#include "core/appdatadir.h"
#include "core/records/paireddevice.h"
#include "core/transfer/backupactivity.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"
#include "tests/support/testsupport.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>

#include <memory>

class ScreenFixture {
public:
    ScreenFixture()
    {
        qputenv("VELLMORA_DATA_DIR", m_data.path().toUtf8());
        Core::resetAppDataDirForTests();
        Core::setLanguage(QStringLiteral("it"));
        backupDir = m_data.filePath(QStringLiteral("backup"));
        const Core::Json settings = {{"backupFolder", Core::toStd(backupDir)},
                                     {"receiveFolder", Core::toStd(m_data.filePath(QStringLiteral("ricevuti")))}};
        TestSupport::writeFile(m_data.filePath(QStringLiteral("settings.json")), Core::dumpJson(settings));
    }

    Pc::HomeController& start()
    {
        Pc::HomeOptions options;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        options.port = probe.serverPort();
        probe.close();
        options.discoveryOnLoopbackForTests = true;
        options.discoveryPort = TestSupport::freeUdpPort();
        controller = std::make_unique<Pc::HomeController>(options);
        QCoro::waitFor(controller->start());
        return *controller;
    }

    // Pairs a phone by storing it as the pairing does (fingerprint, alias, token).
    void addPhone(const QString& alias, const QString& fingerprint, const QDate& pairedOn = QDate(2025, 3, 5))
    {
        Core::Records::PairedDevice phone;
        phone.alias = alias;
        phone.fingerprint = fingerprint;
        phone.token = QStringLiteral("token-") + fingerprint;
        phone.pairedAt = Core::IsoDateTime(QDateTime(pairedOn, QTime(10, 0)));
        controller->phones().recordForTests().pairedPhones.append(phone);
        controller->onPhonesChanged();
    }

    // The phone as discovery reports it when it is on the network.
    void bringOnline(const QString& alias, const QString& fingerprint)
    {
        Core::Identity::DeviceInfo info;
        info.alias = alias;
        info.fingerprint = fingerprint;
        info.deviceType = QStringLiteral("mobile");
        info.address = QStringLiteral("127.0.0.1");
        info.port = 1;
        controller->onDevice(info);
    }

    static Core::Transfer::BackupActivity activity(Core::Transfer::BackupState state, const QDateTime& updated,
                                                   qint64 totalBytes = 1000, double speed = 100)
    {
        Core::Transfer::BackupActivity a;
        a.alias = QStringLiteral("Pixel 8");
        a.state = state;
        a.totalFiles = 10;
        a.filesSaved = 4;
        a.totalBytes = totalBytes;
        a.bytesReceived = 400;
        a.bytesSaved = 400;
        a.skipped = 2;
        a.speed = speed;
        a.currentFile = QStringLiteral("DCIM/Camera/IMG_0001.jpg");
        a.updated = updated;
        return a;
    }

    QString dataPath(const QString& name) const { return m_data.filePath(name); }

    QString backupDir;
    std::unique_ptr<Pc::HomeController> controller;

private:
    QTemporaryDir m_data;
};
