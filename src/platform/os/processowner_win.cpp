#include "platform/os/processowner.h"

namespace Platform {

QString currentUserName()
{
    return qEnvironmentVariable("USERNAME");
}

// Windows has no stop request that a console-less program could catch the same way.
bool askOwnProcessToStop(qint64, const QString&)
{
    return false;
}

bool processRuns(qint64)
{
    return false;
}

} // namespace Platform
