/*
 * Shows the received files as a counted grid that is rebuilt only when its content changes.
 * setFiles replaces the tiles and place puts them in rows; resizeEvent calls place again as the
 * width changes. A click travels from the tile's opened signal to the card's own.
 */
#include "pc/ui/quicksend/receivedcard.h"

#include "core/translations.h"
#include "pc/screens/quicksendtexts.h"
#include "pc/ui/quicksend/receivedtile.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int GAP = 12;
// The card's inner margins, left and right.
constexpr int MARGINS = 40;

} // namespace

ReceivedCard::ReceivedCard(QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* v = dressAsCard(this, "green");
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(u"check_circle"_s, Theme::green(), 28), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(Core::tr(u"Trasferimento riuscito"_s), "cardTitle"));
    m_count = label(QString());
    titles->addWidget(m_count);
    head->addLayout(titles, 1);
    v->addLayout(head);
    m_tileArea = new QWidget;
    m_grid = new QGridLayout(m_tileArea);
    m_grid->setContentsMargins(0, 4, 0, 0);
    m_grid->setSpacing(GAP);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->addWidget(m_tileArea);
}

void ReceivedCard::setFiles(const QList<Core::Transfer::ReceivedFile>& files)
{
    m_count->setText(Screens::receivedCountLine(files.size()));
    QStringList paths;
    for (qsizetype i = 0; i < files.size() && i < Screens::MAX_RECEIVED_TILES; ++i)
        paths.append(files[i].path);
    // The total is compared too, because the paths stop at MAX_RECEIVED_TILES. The count starts at
    // -1, so even a first empty list passes.
    if (paths == m_shownPaths && files.size() == m_shownCount)
        return;
    m_shownPaths = paths;
    m_shownCount = files.size();
    for (ReceivedTile* tile : std::as_const(m_tiles)) {
        // Deletion waits for the event loop, so the old tile is hidden now.
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        auto* tile = new ReceivedTile(files[i], m_tileArea);
        connect(tile, &ReceivedTile::opened, this, &ReceivedCard::opened);
        m_tiles.append(tile);
    }
    // Zero never equals a computed column count, which forces place() to lay out the new tiles.
    m_columns = 0;
    place();
}

void ReceivedCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    place();
}

void ReceivedCard::place()
{
    const int available = qMax(ReceivedTile::SIZE, width() - MARGINS);
    // Each tile takes 132 + 12 pixels except the last, which needs no gap. A card 600 wide has 560
    // free: 572 / 144 gives 3 columns.
    const int columns = qMax(1, (available + GAP) / (ReceivedTile::SIZE + GAP));
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (ReceivedTile* tile : std::as_const(m_tiles))
        m_grid->removeWidget(tile);
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], int(i / columns), int(i % columns));
}

} // namespace Pc::Ui
