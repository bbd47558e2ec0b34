#pragma once
// What the desktop program does when the single-instance probe finds Vellmora+ already
// serving on this machine: bring up that instance's window, take over from a headless
// instance of the same user, or explain what runs (another user's instance, or a headless
// one that could not be stopped) and how to stop it.
#include "core/singleinstance.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace Pc::Ui {

enum class InstanceAction { ShowIt, TakeOver, ExplainOtherUser };

InstanceAction actionFor(const Core::RunningInstance& running, const QString& currentUser);

// The dialog texts.
QString otherUserText(const Core::RunningInstance& running);
QString headlessText(const Core::RunningInstance& running);

// Asks the headless instance to stop and waits, within `limit`, until nothing answers the
// probe on the port any more; false when it could not be asked or is still there.
QCoro::Task<bool> takeOverFrom(Core::RunningInstance running, int port,
                               std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace Pc::Ui
