#pragma once
// The parts of the mail launcher that Qt provides alike on every desktop system.
#include "platform/desktop/maillauncher.h"

namespace Platform {

class DesktopMailLauncher : public MailLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QUrl& url) override;
    void setClipboardText(const QString& text) override;
};

} // namespace Platform
