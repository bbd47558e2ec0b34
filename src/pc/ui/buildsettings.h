#pragma once
// Settings of the build that the screens show: the maker's support address and the
// address of the phone application's download page (path "/scarica", query "f=apk").
#include <QString>

namespace Pc::Ui {

inline QString supportEmail()
{
    return QStringLiteral(VELLMORA_SUPPORT_EMAIL);
}
inline QString downloadPageUrl()
{
    return QStringLiteral(VELLMORA_SITE_URL "/scarica?f=apk");
}

} // namespace Pc::Ui
