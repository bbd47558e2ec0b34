#include "pc/ui/whatsappversionscard.h"

#include "core/async.h"
#include "core/format.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "pc/ui/deletebackupdialog.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::WhatsAppVersionGroup;
using Pc::Screens::WhatsAppVersionList;

namespace Pc::Ui {

WhatsAppVersionsCard::WhatsAppVersionsCard(QString backupDir, QStringList phones, ShowMessage showMessage,
                                           QWidget* parent)
    : QFrame(parent), m_backupDir(std::move(backupDir)), m_phones(std::move(phones)),
      m_showMessage(std::move(showMessage))
{
    QVBoxLayout* v = dressAsCard(this);
    v->setSpacing(8);
    v->addLayout(cardHeading(u"chat"_s, Theme::whatsApp(), Core::tr(u"Backup WhatsApp"_s)));
    m_body = new QVBoxLayout;
    m_body->setSpacing(4);
    v->addLayout(m_body);
    v->addWidget(label(
        Core::tr(
            u"Per rimettere sul telefono un backup di una certa data: sul telefono apri la scheda WhatsApp → \"Ripristina backup\"."_s),
        "small"));
    showGroups({});
}

void WhatsAppVersionsCard::reload()
{
    Core::runDetached(readAndShow(++m_generation), u"Lettura dei backup WhatsApp"_s);
}

QCoro::Task<> WhatsAppVersionsCard::readAndShow(int generation)
{
    QPointer<WhatsAppVersionsCard> self(this);
    QCoro::Task<QList<WhatsAppVersionGroup>> reading = Core::onWorker(
        [backupDir = m_backupDir, phones = m_phones] { return WhatsAppVersionList::load(backupDir, phones); });
    const QList<WhatsAppVersionGroup> groups = co_await std::move(reading);
    if (!self || generation != m_generation)
        co_return; // gone, or a later reload is on its way
    showGroups(groups);
    m_loaded = true;
    emit loaded();
}

void WhatsAppVersionsCard::showGroups(const QList<WhatsAppVersionGroup>& groups)
{
    clearLayout(m_body);
    if (groups.isEmpty()) {
        m_body->addWidget(label(
            Core::tr(
                u"Ancora nessun backup di WhatsApp. Sul telefono: scheda WhatsApp → \"Crea backup\" (viene fatto anche dal backup automatico)."_s),
            "muted"));
        return;
    }
    for (const auto& group : groups) {
        auto* heading = label(Core::tr(u"{a} su {b} · {c} backup"_s, group.label, group.phone, group.versions.size()),
                              "muted");
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        m_body->addSpacing(6);
        m_body->addWidget(heading);
        if (group.olderBytes > 0)
            m_body->addWidget(label(
                Core::tr(
                    u"Le versioni più vecchie occupano {a} in più sul disco: le toglie la durata scelta in Impostazioni → Backup WhatsApp."_s,
                    Core::formatBytes(double(group.olderBytes))),
                "small"));
        for (const auto& version : group.versions.mid(0, WhatsAppVersionList::SHOWN_VERSIONS)) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(iconLabel(u"history"_s, Theme::onSurfaceVariant(), 20));
            row->addWidget(label(WhatsAppVersionList::label(version.name)), 1);
            row->addWidget(label(Core::formatBytes(double(version.bytes)), "muted"));
            auto* del = new QToolButton;
            del->setProperty("kind", u"icon"_s);
            del->setIcon(Icons::icon(u"delete"_s, Theme::error(), 20));
            del->setToolTip(Core::tr(u"Elimina questo backup"_s));
            connect(del, &QToolButton::clicked, this, [this, group, version] { remove(group, version); });
            row->addWidget(del);
            m_body->addLayout(row);
        }
    }
}

void WhatsAppVersionsCard::remove(const WhatsAppVersionGroup& group, const Screens::WhatsAppVersion& version)
{
    // The page may be built again while the question is open: the dialog carries what it needs.
    auto* dialog = new DeleteBackupDialog(WhatsAppVersionList::label(version.name), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = WhatsAppVersionList::versionPath(m_backupDir, group.phone, group.label, version.name);
    QPointer<WhatsAppVersionsCard> card(this);
    connect(dialog, &QDialog::accepted, dialog, [card, path, showMessage = m_showMessage] {
        // The deletion runs on a worker; the dialog is gone by the time it ends.
        QCoro::connect(WhatsAppVersionList::remove(path), QCoreApplication::instance(),
                       [card, showMessage](bool removed) {
                           if (!removed && showMessage)
                               showMessage(Core::tr(
                                   u"Non sono riuscito a eliminarlo: forse un file è aperto. Chiudilo e riprova."_s));
                           if (card)
                               card->reload();
                       });
    });
    dialog->open();
}

} // namespace Pc::Ui
