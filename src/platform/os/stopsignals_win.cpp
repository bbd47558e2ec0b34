#include "platform/os/stopsignals.h"

#include <QMetaObject>
#include <QPointer>

#include <windows.h>

namespace Platform {
namespace {

// The console calls the handler on a thread of its own: the stop is queued to the
// object's event loop.
QPointer<StopSignals> g_instance;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (StopSignals* instance = g_instance.data())
        QMetaObject::invokeMethod(instance, &StopSignals::stopRequested, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    g_instance = this;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_instance.clear();
}

void StopSignals::onReadable() {}

} // namespace Platform
