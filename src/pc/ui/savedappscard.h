#pragma once
// The saved apps card: per phone, the apps whose installation files are on the PC, in a
// collapsible row. The archive is read on a worker; the last result is kept per input.
#include "core/transfer/savedapp.h"

#include <QFrame>

class QVBoxLayout;

namespace Pc::Ui {

struct PhoneApps {
    QString phone;
    QList<Core::Transfer::SavedApp> apps;
};

class SavedAppsCard : public QFrame {
    Q_OBJECT
public:
    SavedAppsCard(QString backupDir, QStringList phones, int stateKey, QWidget* parent = nullptr);
    bool isLoaded() const { return m_loaded; }
    // Blocking read of every phone's archive, phones without apps left out (worker side).
    static QList<PhoneApps> read(const QString& backupDir, const QStringList& phones);
    // "Versione 2.1" or "Versione 2.1 · 3 versioni salvate".
    static QString versionLine(const Core::Transfer::SavedApp& app);

signals:
    void loaded();

private:
    void showApps(const QList<PhoneApps>& phones);

    QString m_backupDir;
    QStringList m_phones;
    int m_stateKey;
    QVBoxLayout* m_body;
    bool m_loaded = false;
};

} // namespace Pc::Ui
