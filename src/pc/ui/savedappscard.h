#pragma once
// The saved apps card: per phone, the apps whose installation files are on the PC, in a
// collapsible row. reload() reads the archives on a worker (icons decoded there too); the
// rows the user opened stay open across reloads.
#include "core/transfer/savedapp.h"

#include <QFrame>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSet>

class QVBoxLayout;

namespace Pc::Ui {

struct PhoneApps {
    QString phone;
    QList<Core::Transfer::SavedApp> apps;
    QList<QImage> icons; // one per app, 32 × 32 at most; null when the app has none
};

class SavedAppsCard : public QFrame {
    Q_OBJECT
public:
    SavedAppsCard(QString backupDir, QStringList phones, QWidget* parent = nullptr);
    // Reads every phone's archive again; the result replaces the rows when it arrives.
    void reload();
    bool isLoaded() const { return m_loaded; }
    // Blocking read of every phone's archive, phones without apps left out (worker side).
    static QList<PhoneApps> read(const QString& backupDir, const QStringList& phones);
    // "Versione 2.1" or "Versione 2.1 · 3 versioni salvate".
    static QString versionLine(const Core::Transfer::SavedApp& app);

signals:
    void loaded();

private:
    QCoro::Task<> readAndShow(int generation);
    void showApps(const QList<PhoneApps>& phones);

    QString m_backupDir;
    QStringList m_phones;
    QVBoxLayout* m_body;
    QSet<QString> m_open; // phones whose row the user opened
    int m_generation = 0;
    bool m_loaded = false;
};

} // namespace Pc::Ui
