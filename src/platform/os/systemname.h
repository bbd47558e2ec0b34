#pragma once
// The running system as its user knows it, for the texts that name it or that differ with it.
#include <QString>

namespace Platform {

bool runsOnWindows();
// "Windows" or "Linux".
QString systemName();

} // namespace Platform
