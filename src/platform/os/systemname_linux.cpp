/*
 * Gives the Linux answers as constants; nothing is detected at run time.
 */
#include "platform/os/systemname.h"

using namespace Qt::StringLiterals;

namespace Platform {

bool runsOnWindows()
{
    return false;
}

QString systemName()
{
    return u"Linux"_s;
}

} // namespace Platform
