#include "platform/os/desktophandover.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void handOverTo(const char* relativeToOwnFolder, char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    std::string path(self, std::size_t(length));
    path.erase(path.find_last_of('/') + 1);
    path += relativeToOwnFolder;
    char target[PATH_MAX];
    struct stat facts {};
    if (!realpath(path.c_str(), target) || stat(target, &facts) != 0 || !S_ISREG(facts.st_mode)
        || access(target, X_OK) != 0)
        return;
    self[length] = '\0';
    char ownReal[PATH_MAX];
    if (realpath(self, ownReal) && std::string(ownReal) == target)
        return; // never itself, whatever the install's layout
    execv(target, argv);
    std::fprintf(stderr, "vellmora: the desktop program %s could not be started; going on without the window\n", target);
}

} // namespace Platform
