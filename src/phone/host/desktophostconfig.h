#pragma once
// The settings of the desktop host, "host.json" in the support folder: which folder
// stands for shared storage, the device's name and model, where the prepared messages
// and the apps manifest are, and the port of each paired PC (the pairing link carries it).
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace Phone::Host {

struct DesktopHostConfig {
    QString storage;      // the folder that stands for /storage/emulated/0
    QString deviceName;   // empty: the computer's host name
    QString deviceModel;  // empty: no model
    QString messagesDir;  // prepared sms.json, chiamate.json, rubrica.json, rubrica.vcf; empty: no permission
    QString appsManifest; // JSON list of apps; empty: no apps
    bool allFilesAccess = true;
    bool foreground = true;     // answer of "startForeground"
    QMap<QString, int> pcPorts; // PC fingerprint -> HTTPS port
    QStringList folders;        // absolute paths inside storage, backed up with the standard ones

    // Missing file or keys: the defaults. Unreadable file: VellmoraError.
    static DesktopHostConfig load(const QString& supportDir);
    void save(const QString& supportDir) const;

    static constexpr const char* FILE_NAME = "host.json";
};

} // namespace Phone::Host
