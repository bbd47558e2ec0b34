/*
 * Sets QT_NO_GLIB for this process unless the environment already has it.
 */
#include "core/http/leaneventloop.h"

#include <QByteArray>
#include <QtGlobal>

namespace Core::Http {

void preferLeanEventLoop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}

} // namespace Core::Http
