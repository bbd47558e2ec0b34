#pragma once
// Starting work that nobody awaits: an exception in such a task would vanish, so it is
// caught and logged here.
#include <QString>
#include <qcoro/qcorotask.h>

namespace Core {

void runDetached(QCoro::Task<> task, QString context);

} // namespace Core
