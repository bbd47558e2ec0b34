#pragma once
// The titled pages of the sections Home, Backup and WhatsApp, and the page that asks to
// pair a phone first: a scrolling column at most 820 wide, centred at the top, with the title, the error banner and the section's content.
// Its cards follow the controller in place; the content is built again only when the set
// of cards changes (phones paired, folder resolved, settings loaded) or the language does.
#include "core/schedule/backupkind.h"
#include "pc/screens/homenavigation.h"
#include "pc/ui/homecontext.h"
#include "pc/ui/homepage.h"
#include "pc/ui/liveparts.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace Pc::Ui {

class ActionCard;
class BackupCard;

class SectionPage : public QScrollArea, public HomePage {
    Q_OBJECT
public:
    static constexpr int MAX_COLUMN_WIDTH = 820;
    SectionPage(HomeContext& context, Screens::PageKind kind, QWidget* parent = nullptr);
    Screens::PageKind kind() const override { return m_kind; }
    void refresh(HomeChanges what) override;
    // How many times the content was built, the first time included.
    int builds() const { return m_builds; }

private:
    // What decides which cards the page holds.
    QString structure() const;
    void build();
    void buildHome(QVBoxLayout* v);
    void buildBackup(QVBoxLayout* v);
    void buildWhatsApp(QVBoxLayout* v);
    void buildPairFirst(QVBoxLayout* v);
    // A start card whose button waits for the running backup; hidden meanwhile when asked.
    ActionCard* startCard(Core::Schedule::BackupKind kind, bool hiddenWhileRunning);
    QWidget* warningCard(const QString& name, const QString& title, QLabel** text, QVBoxLayout** below = nullptr);
    QWidget* overdueCard();
    QWidget* storeDamageCard();
    QWidget* folderProblemNote();
    // The backup card; shown only while a backup runs when asked.
    BackupCard* backupCard(bool onlyWhileRunning);
    void addPendingNote(QVBoxLayout* v);

    HomeContext& m_context;
    Screens::PageKind m_kind;
    LiveParts m_live;
    QString m_structure;
    int m_builds = 0;
};

} // namespace Pc::Ui
