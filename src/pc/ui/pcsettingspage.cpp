/*
 * Draws one settings section at a time by building a new widget tree and swapping it for the one
 * in the scroll area. The settings model's changed signal, a jump in the navigation and most
 * refresh flags all end in rebuild(), which picks the build method for m_shown. Controls write
 * nothing to the settings themselves: they start a coroutine on the model. Coroutines and dialog
 * callbacks can outlast the page, so they hold QPointers and test them before touching it.
 */
#include "pc/ui/pcsettingspage.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/report/reportsender.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/autostartoffer.h"
#include "pc/ui/buildsettings.h"
#include "pc/ui/confirmdialog.h"
#include "pc/ui/devicepicker.h"
#include "pc/ui/euladialog.h"
#include "pc/ui/languagetile.h"
#include "pc/ui/problemreport/reportform.h"
#include "pc/ui/qrdialog.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"
#include "platform/desktop/maillauncher.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::SettingsSection;

namespace Pc::Ui {
namespace {

// `target` points to a member of the page, so it is valid only while the page lives; the test
// after the await has to come before the write.
QCoro::Task<> loadDefaultReceiveFolder(QPointer<PcSettingsPage> page, QString* target)
{
    const QString folder = co_await Settings::PcSettings::defaultReceiveFolder();
    if (!page)
        co_return;
    *target = folder;
    page->rebuild();
}

// The problem report through the running system's mail program.
QCoro::Task<std::optional<Report::ReportProblem>> sendReportWithSystemMail(QString description)
{
    // Held in a local so that the launcher lives until sendReport has returned its result. There
    // is no co_await here, so the body runs through in one go.
    const auto launcher = Platform::systemMailLauncher();
    co_return Report::sendReport(description, supportEmail(), *launcher);
}

} // namespace

// m_column has no initial value; the rebuild() below is what first sets it.
PcSettingsPage::PcSettingsPage(HomeContext& context, QWidget* parent)
    : QScrollArea(parent), m_context(context), m_model(context.controller.phones(), context.applyAutostart)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    connect(&m_model, &Screens::SettingsModel::changed, this, &PcSettingsPage::rebuild);
    connect(&m_model, &Screens::SettingsModel::saveFailed, this, [this](const QString& message) {
        if (m_context.showMessage)
            m_context.showMessage(message);
    });
    connect(&context.navigation, &Screens::HomeNavigation::settingsJumpChanged, this, &PcSettingsPage::jump);
    // Draws the initial value of m_shown, so the page has content before the event loop delivers
    // the queued jump.
    rebuild();
    // The section chosen last in the side menu, even before this page existed.
    QTimer::singleShot(0, this, &PcSettingsPage::jump);
    // Until this ends m_defaultReceiveFolder is empty and the folders section shows "…" in its
    // place; the coroutine's own rebuild() then puts the path there.
    Core::runDetached(loadDefaultReceiveFolder(this, &m_defaultReceiveFolder), u"Cartella predefinita"_s);
}

// Runs both on the navigation's signal and once after construction. With no section asked for, the
// shown one stays.
void PcSettingsPage::jump()
{
    if (const auto target = m_context.navigation.settingsJump())
        showSection(*target);
}

void PcSettingsPage::showSection(SettingsSection section)
{
    m_shown = section;
    rebuild();
}

void PcSettingsPage::refresh(HomeChanges what)
{
    // The else loses no measurement when flags from both groups arrive together: if the WhatsApp
    // section is shown, rebuild() goes through buildWhatsApp(), which starts one itself. In the
    // other sections measureSpace() returns at once.
    if (what & (HomeChange::Language | HomeChange::Settings | HomeChange::PairedPhones))
        rebuild();
    else if (what & (HomeChange::WhatsAppStore | HomeChange::Folders))
        measureSpace();
}

void PcSettingsPage::rebuild()
{
    // The old label lives on until its deferred deletion, so the QPointer would not clear itself
    // in time. Without this reset, a section with no space line would leave it on the outgoing
    // label.
    m_spaceLine = nullptr;
    // Read before the swap, because replacing the content changes the scroll range and with it the
    // position.
    const int scroll = verticalScrollBar()->value();
    QWidget* outer = centredColumn(820, &m_column);
    m_column->setSpacing(14);
    m_column->addWidget(label(Core::tr(u"Impostazioni"_s), "title"));
    // The build methods use settings() without testing it and rely on this check. Without settings
    // only the title is drawn.
    if (m_context.controller.settings()) {
        switch (m_shown) {
        case SettingsSection::Phones: buildPhones(m_column); break;
        case SettingsSection::Schedule: buildSchedule(m_column); break;
        case SettingsSection::WhatsApp: buildWhatsApp(m_column); break;
        case SettingsSection::Start: buildStart(m_column); break;
        case SettingsSection::Folders: buildFolders(m_column); break;
        case SettingsSection::Language: buildLanguage(m_column); break;
        case SettingsSection::Assistance: buildAssistance(m_column); break;
        }
    }
    // Takes up the spare height, so a short section stays at the top.
    m_column->addStretch(1);
    // setWidget() would delete the previous widget at once. Taking it out first allows
    // deleteLater(), which matters because a rebuild can be set off by a signal from a control
    // inside that very tree.
    QWidget* old = takeWidget();
    setWidget(outer);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Gives the new content its size now, so the scroll bar has its new range before the position
    // goes back. A position beyond the new maximum is clamped by the scroll bar.
    outer->adjustSize();
    verticalScrollBar()->setValue(scroll);
}

void PcSettingsPage::buildPhones(QVBoxLayout* v)
{
    const auto& phones = m_context.controller.settings()->pairedPhones;
    v->addWidget(label(Core::tr(u"Telefoni abbinati"_s), "heading"));
    if (phones.isEmpty())
        v->addWidget(label(Core::tr(u"Nessun telefono abbinato."_s), "muted"));
    for (const auto& phone : phones) {
        QVBoxLayout* inner = nullptr;
        auto* box = card(&inner);
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->addWidget(iconTile(u"mobile"_s, Theme::primary()));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(label(phone.alias, "cardTitle"));
        const QDate paired = phone.pairedAt.dateTime().date();
        text->addWidget(
            label(Core::tr(u"Abbinato il {a}/{b}/{c}"_s, paired.day(), paired.month(), paired.year()), "muted"));
        row->addLayout(text, 1);
        auto* remove = button(Core::tr(u"Togli"_s), "outlined");
        // Copied for the click handler, since `phone` refers into the settings' list, which may
        // have changed by the time of the click.
        const QString fingerprint = phone.fingerprint;
        connect(remove, &QPushButton::clicked, this, [this, fingerprint] { removePhone(fingerprint); });
        row->addWidget(remove);
        inner->addLayout(row);
        v->addWidget(box);
    }
    auto* qr = button(phones.isEmpty() ? Core::tr(u"Mostra il QR code"_s) : Core::tr(u"Abbina un altro telefono"_s),
                      "filled", u"qr_code_2"_s);
    connect(qr, &QPushButton::clicked, this, &PcSettingsPage::showQr);
    v->addWidget(qr, 0, Qt::AlignLeft);
}

// Asks first and removes only when the dialog is accepted. The phone is identified by its
// fingerprint; the alias serves just for the question and stays empty if no paired phone matches.
void PcSettingsPage::removePhone(const QString& fingerprint)
{
    QString alias;
    for (const auto& phone : m_context.controller.settings()->pairedPhones)
        if (phone.fingerprint == fingerprint)
            alias = phone.alias;
    auto* dialog = new ConfirmDialog(
        [alias] { return Core::tr(u"Togliere \"{a}\"?"_s, alias); },
        [] {
            return Core::tr(
                u"Questo telefono non potrà più fare il backup su questo PC finché non lo abbini di nuovo con il QR code. I backup già fatti restano dove sono."_s);
        },
        [] { return Core::tr(u"Togli"_s); }, window());
    // The dialog belongs to the window and its connection uses the dialog as context, so it can be
    // accepted after the page, and the model inside it, are gone.
    QPointer<Screens::SettingsModel> model(&m_model);
    connect(dialog, &QDialog::accepted, dialog, [model, fingerprint] {
        if (model)
            Core::runDetached(model->removePhone(fingerprint), u"Rimozione del telefono"_s);
    });
    dialog->open();
}

void PcSettingsPage::showQr()
{
    HomeController* controller = &m_context.controller;
    // Without a pairing link there is nothing to encode, so no dialog opens.
    const auto link = controller->pairLink();
    if (!link)
        return;
    // Remembered to tell on closing whether the list changed: 1 before and 2 after means a phone
    // was paired meanwhile, and the controller is told.
    const auto before = controller->settings()->pairedPhones.size();
    auto* dialog = new QrDialog(link->toUri(), window());
    QPointer<PcSettingsPage> self(this);
    QPointer<HomeController> alive(controller);
    // `finished` comes however the dialog is closed. The raw controller pointer is used only after
    // `alive` has been tested, and settings() is tested again because time has passed since the
    // dialog opened.
    connect(dialog, &QDialog::finished, dialog, [self, alive, controller, before] {
        if (alive && controller->settings() && controller->settings()->pairedPhones.size() != before)
            controller->onPhonesChanged();
        if (self)
            self->rebuild();
    });
    dialog->open();
}

void PcSettingsPage::buildStart(QVBoxLayout* v)
{
    v->addWidget(label(Core::tr(u"Avvio"_s), "heading"));
    QVBoxLayout* inner = nullptr;
    auto* box = card(&inner);
    auto* toggle = new QCheckBox(autostartLabel());
    toggle->setObjectName(u"autostart"_s);
    // Set before toggled is connected, otherwise drawing the section would itself call
    // setAutostart().
    toggle->setChecked(m_context.controller.settings()->autostartInEffect());
    inner->addWidget(toggle);
    inner->addWidget(
        label(Core::tr(u"Resta vicino all'orologio, pronto a ricevere i backup. Consigliato."_s), "muted"));
    QPointer<Screens::SettingsModel> model(&m_model);
    connect(toggle, &QCheckBox::toggled, this, [model](bool on) {
        if (model)
            Core::runDetached(model->setAutostart(on), u"Avvio automatico"_s);
    });
    v->addWidget(box);
}

void PcSettingsPage::buildLanguage(QVBoxLayout* v)
{
    v->addWidget(label(Core::tr(u"Lingua"_s), "heading"));
    v->addWidget(new LanguageTile);
}

void PcSettingsPage::buildAssistance(QVBoxLayout* v)
{
    auto* eula = button(Core::tr(u"Contratto di licenza (EULA)"_s), "text", u"gavel"_s);
    connect(eula, &QPushButton::clicked, this, [this] {
        auto* dialog = new EulaDialog(window());
        dialog->open();
    });
    v->addWidget(eula, 0, Qt::AlignLeft);
    v->addWidget(label(Core::tr(u"Segnala un problema"_s), "heading"));
    // The form knows nothing about mail: it awaits the function given here and shows what comes
    // back.
    v->addWidget(new ReportForm(
        &sendReportWithSystemMail,
        Core::tr(
            u"Qualcosa non va? Scrivi cosa è successo: si apre un'email per {a} e sul Desktop trovi il file con il registro di Vellmora+ da allegare."_s,
            supportEmail()),
        Core::tr(u"Prepara l'email"_s),
        Core::tr(
            u"Non si è aperta l'email? Scrivi a {a} dalla tua posta (anche Gmail o la webmail): il testo è già copiato, incollalo con Ctrl+V e allega il file che trovi sul Desktop."_s,
            supportEmail())));
}

} // namespace Pc::Ui
