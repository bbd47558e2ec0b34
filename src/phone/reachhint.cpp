#include "phone/reachhint.h"

#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Phone {

QString firewallHint(int pcPort)
{
    return Core::tr(
        u"Se il PC è acceso e nella stessa rete, controlla che il suo firewall lasci passare la porta {a} (TCP e UDP)."_s,
        pcPort);
}

} // namespace Phone
