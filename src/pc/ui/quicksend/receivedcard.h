#pragma once
// The light green card of the files received from the phone in this run: the count of all
// of them and the tiles of the newest 30, wrapped in rows as wide as the card allows.
#include "core/transfer/backupactivity.h"

#include <QFrame>
#include <QList>

class QGridLayout;
class QLabel;

namespace Pc::Ui {

class ReceivedTile;

class ReceivedCard : public QFrame {
    Q_OBJECT
public:
    explicit ReceivedCard(QWidget* parent = nullptr);
    // Rebuilds the tiles only when the list differs from the one shown.
    void setFiles(const QList<Core::Transfer::ReceivedFile>& files);
    const QList<ReceivedTile*>& tiles() const { return m_tiles; }

signals:
    void opened(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QLabel* m_count;
    QWidget* m_tileArea;
    QGridLayout* m_grid;
    QList<ReceivedTile*> m_tiles;
    QStringList m_shownPaths;
    qsizetype m_shownCount = -1;
    int m_columns = 0;
};

} // namespace Pc::Ui
