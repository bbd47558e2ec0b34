/*
 * Shows the saved apps grouped by phone and reads them without blocking the window. reload()
 * starts readAndShow(), which runs read() on a worker and then hands the result to showApps(),
 * where the rows are thrown away and built again. A generation number ties a result to the reload
 * that asked for it, and m_open remembers the unfolded phones by name because the row widgets
 * don't survive a reload.
 */
#include "pc/ui/savedappscard.h"

#include "core/async.h"
#include "core/format.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/expandable.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int ICON_SIDE = 32;

QWidget* appLine(const Core::Transfer::SavedApp& app, const QImage& image)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    auto* icon = new QLabel;
    // A null image, from an app without an icon or with one that could not be decoded, is replaced
    // by the generic green icon at the same size.
    icon->setPixmap(image.isNull() ? Icons::pixmap(u"android"_s, ICON_SIDE, Theme::green()) : QPixmap::fromImage(image));
    icon->setFixedSize(ICON_SIDE, ICON_SIDE);
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(label(app.label));
    text->addWidget(label(SavedAppsCard::versionLine(app), "small"));
    row->addLayout(text, 1);
    row->addWidget(label(Core::formatBytes(double(app.size)), "muted"));
    return line;
}

} // namespace

SavedAppsCard::SavedAppsCard(QString backupDir, QStringList phones, QWidget* parent)
    : QFrame(parent), m_backupDir(std::move(backupDir)), m_phones(std::move(phones))
{
    QVBoxLayout* v = dressAsCard(this);
    v->setSpacing(8);
    v->addLayout(cardHeading(u"apps"_s, Theme::tertiary(), Core::tr(u"App salvate"_s)));
    m_body = new QVBoxLayout;
    v->addLayout(m_body);
    v->addWidget(
        label(Core::tr(u"Per reinstallarle: sul telefono apri la scheda App → \"Ripristina app dal PC\"."_s), "small"));
    // Shows the empty-state note until the first read arrives; m_loaded stays false, so isLoaded()
    // tells this apart from a finished read that found nothing.
    showApps({});
}

void SavedAppsCard::reload()
{
    // The counter goes up before the read starts, which makes results still on their way outdated.
    // With two quick reloads numbered 1 and 2, the result of 1 finds m_generation at 2 and is
    // dropped.
    Core::runDetached(readAndShow(++m_generation), u"Lettura delle app salvate"_s);
}

QCoro::Task<> SavedAppsCard::readAndShow(int generation)
{
    // The card can be deleted while the worker reads. The guard is tested first after the wait,
    // because comparing m_generation already touches the card.
    QPointer<SavedAppsCard> self(this);
    // The folder and the phone names are copied into the lambda, so the worker never reaches into
    // the widget.
    QCoro::Task<QList<PhoneApps>> reading = Core::onWorker(
        [backupDir = m_backupDir, phones = m_phones] { return read(backupDir, phones); });
    const QList<PhoneApps> apps = co_await std::move(reading);
    if (!self || generation != m_generation)
        co_return; // gone, or a later reload is on its way
    showApps(apps);
    m_loaded = true;
    emit loaded();
}

QList<PhoneApps> SavedAppsCard::read(const QString& backupDir, const QStringList& phones)
{
    QList<PhoneApps> result;
    for (const QString& phone : phones) {
        auto apps = Core::Transfer::readSavedApps(QDir(backupDir).filePath(Settings::PcSettings::safeFolderName(phone)));
        if (apps.isEmpty())
            continue;
        QList<QImage> icons;
        for (const auto& app : apps) {
            // An image is appended even when it is null, to keep icons[i] matched with apps[i].
            // QImage is used because QPixmap belongs to the GUI thread. The aspect ratio is kept:
            // a 64 × 48 icon becomes 32 × 24.
            QImage image;
            if (app.icon && image.loadFromData(*app.icon))
                image = image.scaled(ICON_SIDE, ICON_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            icons.append(image);
        }
        result.append({phone, std::move(apps), std::move(icons)});
    }
    return result;
}

QString SavedAppsCard::versionLine(const Core::Transfer::SavedApp& app)
{
    if (app.versions.size() < 2)
        return Core::tr(u"Versione {a}"_s, app.versionName);
    return Core::tr(u"Versione {a} · {b} versioni salvate"_s, app.versionName, app.versions.size());
}

void SavedAppsCard::showApps(const QList<PhoneApps>& phones)
{
    // Clears the rows but leaves m_open alone, so the new rows can be opened from it below.
    clearLayout(m_body);
    if (phones.isEmpty()) {
        m_body->addWidget(
            label(Core::tr(u"Ancora nessuna app salvata. Sul telefono: scheda App → \"Backup delle app ora\"."_s),
                  "muted"));
        return;
    }
    for (const auto& phone : phones) {
        qint64 total = 0;
        for (const auto& app : phone.apps)
            total += app.size;
        const QString title = Core::tr(u"{a} app di {b} · {c}"_s, phone.apps.size(), phone.phone,
                                       Core::formatBytes(double(total)));
        auto* body = new QWidget;
        auto* list = new QVBoxLayout(body);
        list->setContentsMargins(12, 0, 0, 0);
        list->setSpacing(0);
        for (qsizetype i = 0; i < phone.apps.size(); ++i)
            list->addWidget(appLine(phone.apps[i], phone.icons.value(i)));
        auto* row = new Expandable(
            [title](bool open, std::function<void()> toggle) {
                auto* header = button(title, "text", open ? u"keyboard_arrow_up"_s : u"keyboard_arrow_down"_s);
                QObject::connect(header, &QPushButton::clicked, header, [toggle] { toggle(); });
                return static_cast<QWidget*>(header);
            },
            body, m_open.contains(phone.phone));
        // The name is copied for the handler, because `phone` refers to an element of a list that
        // may be gone when the user folds the row.
        const QString name = phone.phone;
        connect(row, &Expandable::toggled, this, [this, name](bool open) {
            if (open)
                m_open.insert(name);
            else
                m_open.remove(name);
        });
        m_body->addWidget(row);
    }
}

} // namespace Pc::Ui
