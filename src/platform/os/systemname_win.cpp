/*
 * Gives the Windows answers as constants; nothing is detected at run time.
 */
#include "platform/os/systemname.h"

using namespace Qt::StringLiterals;

namespace Platform {

bool runsOnWindows()
{
    return true;
}

QString systemName()
{
    return u"Windows"_s;
}

} // namespace Platform
