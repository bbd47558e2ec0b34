#pragma once
// The kept WhatsApp backup versions of each phone as the versions card lists them, their
// labels, and the manual deletion of one version. load() is a blocking folder walk: the
// card runs it on a worker with copies of its inputs.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace Pc::Screens {

struct WhatsAppVersion {
    QString name;
    qint64 bytes = 0; // every file under the version, links followed
};

struct WhatsAppVersionGroup {
    QString phone;                   // the phone's name as paired
    QString label;                   // the label folder ("WhatsApp", "WhatsApp Business")
    QList<WhatsAppVersion> versions; // by name, descending (newest stamp first)
    // What the versions other than the newest complete one take on disk beyond it (files
    // shared by links counted once): the space that keeping the older ones costs. 0 with a
    // single version or none complete.
    qint64 olderBytes = 0;
};

class WhatsAppVersionList {
public:
    static constexpr int SHOWN_VERSIONS = 7;
    static inline const QString CONFIRM_WORD = QStringLiteral("ELIMINA");

    static QList<WhatsAppVersionGroup> load(const QString& backupDir, const QStringList& phones);
    // describeWhen of the name's stamp ("Oggi alle 12:00"), else the name itself.
    static QString label(const QString& versionName, const QDate& today = QDate::currentDate());
    static QString versionPath(const QString& backupDir, const QString& phone, const QString& label,
                               const QString& version);
    // Deletes the version folder on a worker; false when something stayed. A version that
    // is already gone counts as removed.
    static QCoro::Task<bool> remove(QString path);
    static bool confirmed(const QString& typed) { return typed == CONFIRM_WORD; }
};

} // namespace Pc::Screens
