// The automatic backup and WhatsApp backup sections of the settings page.
#include "pc/ui/pcsettingspage.h"

#include "core/async.h"
#include "core/format.h"
#include "core/records/folderchoice.h"
#include "core/schedule/schedulelabels.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/retention/whatsappspace.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/devicepicker.h"
#include "pc/ui/scheduleeditor.h"
#include "pc/ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::ScheduleEdits;

namespace Pc::Ui {
namespace {

// The measurement for the page's space line; a failure is handed on as none.
QCoro::Task<> measureSpaceFor(QPointer<PcSettingsPage> page, QPointer<HomeController> controller,
                              std::optional<QString> phoneFolder, int generation)
{
    // Filled only if both awaits succeed. An exception derived from std::exception becomes "none",
    // so the page still hears that this measurement has ended.
    std::optional<Retention::WhatsAppSpace> space;
    try {
        if (!controller)
            co_return;
        // The controller is tested just before this call and not used after it, so it may
        // disappear during the measurement that follows.
        const QString root = co_await controller->backupDestination();
        space = co_await Retention::measureWhatsAppSpaceAsync(root, phoneFolder);
    } catch (const std::exception&) {
        space.reset();
    }
    // The page may have been closed during the awaits. Whether the result is still current is
    // decided by showSpace() from the generation.
    if (page)
        page->showSpace(generation, space);
}

} // namespace

// Shared by the schedule and WhatsApp sections. Entries use the fingerprint as id and the alias as
// visible text, so two phones with the same alias stay distinct.
QWidget* PcSettingsPage::phonePicker()
{
    QList<DevicePicker::Entry> entries;
    for (const auto& phone : m_context.controller.settings()->pairedPhones)
        entries.append({phone.fingerprint, phone.alias});
    // Null when no phone is selected; the picker then gets no preselected id.
    const auto* selected = m_model.selected();
    QPointer<Screens::SettingsModel> model(&m_model);
    return new DevicePicker(Core::tr(u"Telefono:"_s), entries,
                            selected ? std::optional(selected->fingerprint) : std::nullopt, [model](const QString& id) {
                                if (model)
                                    model->selectPhone(id);
                            });
}

void PcSettingsPage::buildSchedule(QVBoxLayout* v)
{
    v->addWidget(label(Core::tr(u"Backup automatico"_s), "heading"));
    v->addWidget(label(
        Core::tr(
            u"È il telefono a far partire il backup all'ora scelta. Se in quel momento il PC è spento o sei fuori casa, il backup parte appena il PC torna raggiungibile."_s),
        "muted"));
    v->addWidget(phonePicker());
    QPointer<Screens::SettingsModel> model(&m_model);
    // The editor gets its starting values and its callbacks in one structure. Each callback holds
    // a guarded model pointer and starts the save as a detached coroutine.
    ScheduleEditor::Spec spec;
    spec.schedule = m_model.schedule();
    spec.folders = m_model.folders();
    if (const auto choice = m_model.folderChoice())
        spec.off = choice->off;
    spec.onChange = [model](const Core::Schedule::ScheduleConfig& config) {
        if (model)
            Core::runDetached(model->setSchedule(config), u"Programmazione"_s);
    };
    // Left unset when the folders can't be changed, so the editor has no callback to report folder
    // edits to.
    if (m_model.canChangeFolders()) {
        spec.onFoldersChange = [model](const QStringList& off) {
            if (model)
                Core::runDetached(model->setFoldersOff(off), u"Cartelle del telefono"_s);
        };
    }
    // Each rebuild makes a new editor, so the open or closed state is kept in the page; otherwise
    // it would be lost after every change.
    spec.foldersOpen = &m_foldersOpen;
    spec.note = Core::tr(u"Il telefono riceve le modifiche la prossima volta che si collega al PC."_s);
    v->addWidget(new ScheduleEditor(spec));
}

void PcSettingsPage::buildWhatsApp(QVBoxLayout* v)
{
    v->addWidget(label(Core::tr(u"Backup WhatsApp"_s), "heading"));
    v->addWidget(label(
        Core::tr(
            u"Sul telefono WhatsApp tiene pochi giorni e Google Drive un solo backup, che sovrascrive. Qui sul PC Vellmora+ ne tiene uno per ogni giorno: scegli per quanto tempo."_s),
        "muted"));
    v->addWidget(phonePicker());
    QVBoxLayout* inner = nullptr;
    auto* box = card(&inner);
    auto* row = new QHBoxLayout;
    row->addWidget(label(Core::tr(u"Conserva i backup di WhatsApp per"_s)), 1);
    auto* keep = new QComboBox;
    // The stored number of days is first mapped to the value to show, then looked up among the
    // choices. indexOf() gives -1 for a value not in the list, which leaves the combo box without
    // a selection.
    const int shown = ScheduleEdits::shownKeepDays(m_model.schedule().waKeepDays);
    for (int days : ScheduleEdits::keepChoices())
        keep->addItem(Core::Schedule::describeKeep(days), days);
    keep->setCurrentIndex(int(ScheduleEdits::keepChoices().indexOf(shown)));
    QPointer<Screens::SettingsModel> model(&m_model);
    // `activated` is emitted only when the user picks an entry, so the setCurrentIndex() above
    // saves nothing. The number of days is read from the item's data, not from its translated
    // text.
    connect(keep, &QComboBox::activated, this, [model, keep](int index) {
        if (model)
            Core::runDetached(model->setKeepDays(keep->itemData(index).toInt()), u"Conservazione WhatsApp"_s);
    });
    row->addWidget(keep);
    inner->addLayout(row);
    // Must be set before measureSpace() at the end of this method, which does nothing without a
    // space line.
    m_spaceLine = label(Core::tr(u"Calcolo lo spazio occupato…"_s), "muted");
    m_spaceLine->setObjectName(u"spaceLine"_s);
    inner->addWidget(m_spaceLine);
    inner->addWidget(
        label(Core::tr(u"L'ultimo backup resta sempre, anche se è più vecchio del periodo scelto."_s), "small"));
    v->addWidget(box);
    measureSpace();
}

// Starts a measurement for the selected phone's folder, whose name is derived from its alias. With
// no phone selected, the folder is passed on as none.
void PcSettingsPage::measureSpace()
{
    if (!m_spaceLine)
        return;
    const auto* phone = m_model.selected();
    std::optional<QString> folder;
    if (phone)
        folder = Settings::PcSettings::safeFolderName(phone->alias);
    // The raised number marks earlier measurements as outdated. If number 4 is still running when
    // number 5 starts, showSpace() drops the result of 4 even if it arrives last.
    Core::runDetached(measureSpaceFor(this, &m_context.controller, folder, ++m_spaceGeneration), u"Spazio WhatsApp"_s);
}

void PcSettingsPage::showSpace(int generation, const std::optional<Retention::WhatsAppSpace>& space)
{
    if (generation != m_spaceGeneration || !m_spaceLine)
        return; // a later measurement is on its way, or the section is gone
    if (!space) {
        m_spaceLine->setText(Core::tr(u"Calcolo lo spazio occupato…"_s));
        return;
    }
    // Handled apart because without versions there are no totals or daily growth worth showing.
    if (space->versions == 0) {
        m_spaceLine->setText(Core::tr(u"Ancora nessun backup di WhatsApp sul PC."_s));
        return;
    }
    // With 0 days there is no ceiling to estimate, so the extra sentence is left out. Otherwise it
    // is the daily growth times the days kept: 200,000,000 bytes a day for 30 days gives
    // 6,000,000,000. The conversion to double comes before the multiplication, so the product
    // can't overflow an integer.
    const int keepDays = m_model.schedule().waKeepDays;
    const QString extra = keepDays == 0 ? QString()
                                        : u" "_s
                                              + Core::tr(u"Con la scelta attuale: circa {a} al massimo."_s,
                                                         Core::formatBytes(double(space->perDay) * keepDays));
    // `extra` brings its own leading space, so the text has no stray blank at the end when it is
    // empty.
    m_spaceLine->setText(Core::tr(u"Ora: {a} backup, circa {b} in tutto. Ogni giorno in più aggiunge circa {c}.{d}"_s,
                                  space->versions, Core::formatBytes(double(space->bytes)),
                                  Core::formatBytes(double(space->perDay)), extra));
}

} // namespace Pc::Ui
