#pragma once
// What the problem report needs from the desktop: where the user's Desktop is, which mail
// programs are installed, starting a program or opening a link without waiting, and the
// clipboard. One implementation per system; tests use a recording fake.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace Platform {

class MailLauncher {
public:
    enum class System { Windows, Linux };

    virtual ~MailLauncher() = default;
    // Decides which mail programs are tried and in what order.
    virtual System system() const = 0;
    // The folder the report file is written to.
    virtual QString desktopFolder() const = 0;
    // The full path of an installed program (Windows: registered under "App Paths"; Linux:
    // found on the PATH), or none.
    virtual std::optional<QString> findProgram(const QString& exe) const = 0;
    // Starts the program detached; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Hands a link (a mailto: address) to the system's handler; false on failure.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void setClipboardText(const QString& text) = 0;
};

// The running system's implementation (needs a GUI application for the clipboard).
std::unique_ptr<MailLauncher> systemMailLauncher();

// Windows' choice of the Desktop under a profile folder: "Desktop", else
// "OneDrive\Desktop", else the profile itself (an unset profile counts as empty text).
QString profileDesktop(const QString& profile);

} // namespace Platform
