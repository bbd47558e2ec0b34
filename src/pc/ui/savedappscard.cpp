#include "pc/ui/savedappscard.h"

#include "core/format.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/expandable.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

QHash<QString, QList<PhoneApps>>& cache()
{
    static QHash<QString, QList<PhoneApps>> c;
    return c;
}

QWidget* appLine(const Core::Transfer::SavedApp& app)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    auto* icon = new QLabel;
    QPixmap pm;
    if (!app.icon || !pm.loadFromData(*app.icon))
        pm = Icons::pixmap(u"android"_s, 32, Theme::green());
    icon->setPixmap(pm.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(32, 32);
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

SavedAppsCard::SavedAppsCard(QString backupDir, QStringList phones, int stateKey, QWidget* parent)
    : QFrame(parent), m_backupDir(std::move(backupDir)), m_phones(std::move(phones)), m_stateKey(stateKey)
{
    QVBoxLayout* v = dressAsCard(this);
    v->setSpacing(8);
    v->addLayout(cardHeading(u"apps"_s, Theme::tertiary(), Core::tr(u"App salvate"_s)));
    m_body = new QVBoxLayout;
    v->addLayout(m_body);
    v->addWidget(label(Core::tr(u"Per reinstallarle: sul telefono apri la scheda App → \"Ripristina app dal PC\"."_s), "small"));

    const QString key = m_backupDir + u'\n' + m_phones.join(u'\n') + u'\n' + QString::number(m_stateKey);
    if (const auto it = cache().constFind(key); it != cache().constEnd()) {
        showApps(*it);
        m_loaded = true;
        return;
    }
    showApps({});
    auto* watcher = new QFutureWatcher<QList<PhoneApps>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        const auto result = watcher->result();
        watcher->deleteLater();
        cache().insert(key, result);
        showApps(result);
        m_loaded = true;
        emit loaded();
    });
    watcher->setFuture(QtConcurrent::run(&SavedAppsCard::read, m_backupDir, m_phones));
}

QList<PhoneApps> SavedAppsCard::read(const QString& backupDir, const QStringList& phones)
{
    QList<PhoneApps> result;
    for (const QString& phone : phones) {
        auto apps = Core::Transfer::readSavedApps(QDir(backupDir).filePath(Settings::PcSettings::safeFolderName(phone)));
        if (!apps.isEmpty())
            result.append({phone, std::move(apps)});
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
    clearLayout(m_body);
    if (phones.isEmpty()) {
        m_body->addWidget(label(Core::tr(u"Ancora nessuna app salvata. Sul telefono: scheda App → \"Backup delle app ora\"."_s), "muted"));
        return;
    }
    for (const auto& phone : phones) {
        qint64 total = 0;
        for (const auto& app : phone.apps)
            total += app.size;
        const QString title = Core::tr(u"{a} app di {b} · {c}"_s, phone.apps.size(), phone.phone, Core::formatBytes(double(total)));
        auto* body = new QWidget;
        auto* list = new QVBoxLayout(body);
        list->setContentsMargins(12, 0, 0, 0);
        list->setSpacing(0);
        for (const auto& app : phone.apps)
            list->addWidget(appLine(app));
        m_body->addWidget(new Expandable(
            [title](bool open, std::function<void()> toggle) {
                auto* header = button(title, "text", open ? u"keyboard_arrow_up"_s : u"keyboard_arrow_down"_s);
                QObject::connect(header, &QPushButton::clicked, header, [toggle] { toggle(); });
                return static_cast<QWidget*>(header);
            },
            body));
    }
}

} // namespace Pc::Ui
