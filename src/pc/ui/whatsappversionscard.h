#pragma once
// The WhatsApp versions card: the kept versions of every phone (7 newest per label
// folder) with their size and a delete button. Loads on a worker; the last result is
// kept per input, so a redraw of the page does not walk the folders again.
#include "pc/screens/whatsappversionlist.h"

#include <QFrame>

#include <functional>

class QVBoxLayout;

namespace Pc::Ui {

class WhatsAppVersionsCard : public QFrame {
    Q_OBJECT
public:
    using ShowMessage = std::function<void(const QString&)>;
    // stateKey: the state of the backup being received, -1 without one.
    WhatsAppVersionsCard(QString backupDir, QStringList phones, int stateKey, ShowMessage showMessage,
                         QWidget* parent = nullptr);
    bool isLoaded() const { return m_loaded; }

signals:
    void loaded();

private:
    QString cacheKey() const;
    void load();
    void showGroups(const QList<Screens::WhatsAppVersionGroup>& groups);
    void remove(const Screens::WhatsAppVersionGroup& group, const Screens::WhatsAppVersion& version);

    QString m_backupDir;
    QStringList m_phones;
    int m_stateKey;
    ShowMessage m_showMessage;
    QVBoxLayout* m_body;
    bool m_loaded = false;
};

} // namespace Pc::Ui
