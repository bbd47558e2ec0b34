#pragma once
// The settings page: one section at a time (chosen in the side menu), every change kept in
// memory, drawn at once and then saved through the settings model. Keeps the shown section
// and the chosen phone for as long as it is shown; rebuilds its section after each change,
// when the settings or the paired phones change and on a language change, and measures the
// WhatsApp space again when the kept versions changed. A backup's progress leaves it alone.
#include "pc/retention/whatsappspace.h"
#include "pc/screens/homenavigation.h"
#include "pc/screens/settingsmodel.h"
#include "pc/ui/homecontext.h"
#include "pc/ui/homepage.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace Pc::Ui {

class PcSettingsPage : public QScrollArea, public HomePage {
    Q_OBJECT
public:
    explicit PcSettingsPage(HomeContext& context, QWidget* parent = nullptr);
    Screens::SettingsSection shownSection() const { return m_shown; }
    Screens::SettingsModel& model() { return m_model; }
    void showSection(Screens::SettingsSection section);
    Screens::PageKind kind() const override { return Screens::PageKind::Settings; }
    void refresh(HomeChanges what) override;
    // Builds the shown section again from the settings in memory.
    void rebuild();
    // Shows a measurement of the WhatsApp space started as `generation`; none: it failed.
    void showSpace(int generation, const std::optional<Retention::WhatsAppSpace>& space);
    // Opens the QR dialog (paired phones section).
    void showQr();
    void removePhone(const QString& fingerprint);

private:
    void jump();
    void buildPhones(QVBoxLayout* v);
    void buildSchedule(QVBoxLayout* v);
    void buildWhatsApp(QVBoxLayout* v);
    void buildStart(QVBoxLayout* v);
    void buildFolders(QVBoxLayout* v);
    void buildLanguage(QVBoxLayout* v);
    void buildAssistance(QVBoxLayout* v);
    QWidget* phonePicker();
    void measureSpace();
    void choose(Screens::FolderKind kind);

    HomeContext& m_context;
    Screens::SettingsModel m_model;
    Screens::SettingsSection m_shown = Screens::SettingsSection::Phones;
    QString m_defaultReceiveFolder;
    bool m_foldersOpen = false;
    QVBoxLayout* m_column;
    QPointer<QLabel> m_spaceLine;
    int m_spaceGeneration = 0;
};

} // namespace Pc::Ui
