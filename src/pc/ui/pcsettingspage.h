#pragma once
// The settings page: one section at a time (chosen in the side menu), every change saved
// at once through the settings model. Keeps the shown section for as long as it is shown;
// redraws from the model after each change and on a language change.
#include "pc/screens/homenavigation.h"
#include "pc/screens/settingsmodel.h"
#include "pc/ui/homecontext.h"

#include <QScrollArea>

class QVBoxLayout;

namespace Pc::Ui {

class PcSettingsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit PcSettingsPage(HomeContext& context, QWidget* parent = nullptr);
    Screens::SettingsSection shownSection() const { return m_shown; }
    Screens::SettingsModel& model() { return m_model; }
    void showSection(Screens::SettingsSection section);
    void refresh();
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
    void choose(Screens::FolderKind kind);

    HomeContext& m_context;
    Screens::SettingsModel m_model;
    Screens::SettingsSection m_shown = Screens::SettingsSection::Phones;
    QString m_defaultReceiveFolder;
    bool m_foldersOpen = false;
    QVBoxLayout* m_column;
};

} // namespace Pc::Ui
