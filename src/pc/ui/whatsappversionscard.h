#pragma once
// The WhatsApp versions card: the kept versions of every phone (7 newest per label
// folder) with their size and a delete button. reload() walks the folders on a worker;
// the page calls it when a backup starts or ends and after the retention removed
// versions, and the card itself after a deletion. A new card loads when shown.
#include "pc/screens/whatsappversionlist.h"

#include <QFrame>
#include <QCoro/QCoroTask>

#include <functional>

class QVBoxLayout;

namespace Pc::Ui {

class WhatsAppVersionsCard : public QFrame {
    Q_OBJECT
public:
    using ShowMessage = std::function<void(const QString&)>;
    WhatsAppVersionsCard(QString backupDir, QStringList phones, ShowMessage showMessage, QWidget* parent = nullptr);
    void reload();
    bool isLoaded() const { return m_loaded; }

signals:
    void loaded();

private:
    QCoro::Task<> readAndShow(int generation);
    void showGroups(const QList<Screens::WhatsAppVersionGroup>& groups);
    void remove(const Screens::WhatsAppVersionGroup& group, const Screens::WhatsAppVersion& version);

    QString m_backupDir;
    QStringList m_phones;
    ShowMessage m_showMessage;
    QVBoxLayout* m_body;
    int m_generation = 0;
    bool m_loaded = false;
};

} // namespace Pc::Ui
