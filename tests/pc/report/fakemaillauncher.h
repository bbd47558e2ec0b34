#pragma once
// A mail launcher that starts nothing: it records every command, knows the programs it is
// told are installed, and keeps the clipboard's text.
#include "platform/desktop/maillauncher.h"

#include <QMap>

class FakeMailLauncher : public Platform::MailLauncher {
public:
    struct Command {
        QString program; // empty for a link
        QStringList arguments;
        QUrl url;
    };

    FakeMailLauncher(System system, QString desktop) : m_system(system), m_desktop(std::move(desktop)) {}
    System system() const override { return m_system; }
    QString desktopFolder() const override { return m_desktop; }
    std::optional<QString> findProgram(const QString& exe) const override
    {
        const auto it = installed.find(exe);
        return it == installed.end() ? std::nullopt : std::optional(*it);
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        commands.append({program, arguments, {}});
        return starts;
    }
    bool openUrl(const QUrl& url) override
    {
        commands.append({QString(), {}, url});
        return starts;
    }
    void setClipboardText(const QString& text) override { clipboard = text; }

    QMap<QString, QString> installed; // exe -> full path
    bool starts = true;
    QList<Command> commands;
    QString clipboard;

private:
    System m_system;
    QString m_desktop;
};
