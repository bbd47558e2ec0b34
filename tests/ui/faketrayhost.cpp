// The least a notification-area host does on X11 (the freedesktop system tray protocol): own
// the selection _NET_SYSTEM_TRAY_S0 and announce it with a MANAGER message on the root window.
// Enough for a program to see that a notification area exists; docked icons are not drawn.
// Debian 12 packages no small tray host, so the late-tray test starts this one. It runs until
// it is terminated, or for at most ten minutes.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "fake-tray-host: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window tray = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) {
        fprintf(stderr, "fake-tray-host: another notification area owns the display\n");
        return 1;
    }
    XEvent manager;
    memset(&manager, 0, sizeof manager);
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection);
    manager.xclient.data.l[2] = static_cast<long>(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &manager);
    XFlush(display);
    printf("ready\n");
    fflush(stdout);

    const time_t until = std::time(nullptr) + 600;
    while (std::time(nullptr) < until) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        usleep(100 * 1000);
    }
    return 0;
}
