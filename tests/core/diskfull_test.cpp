/*
 * Checks which system error codes count as a full disk, and that the last system error can be
 * cleared and read back. Each platform has its own table because the numbers clash: 39 and 112
 * mean a full disk on Windows, but ENOTEMPTY and EHOSTDOWN on Linux.
 */
#include "core/diskfull.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(DiskFull, EachSystemsOwnCodesMeanAFullDisk)
{
    struct Case {
        const char* name;
        int code;
        bool full;
    };
#if defined(Q_OS_WIN)
    const Case cases[] = {
        {"ERROR_DISK_FULL", 112, true},
        {"ERROR_HANDLE_DISK_FULL", 39, true},
        {"ENOSPC from the C library", ENOSPC, true},
        {"ERROR_ACCESS_DENIED", 5, false},
        {"ERROR_DIR_NOT_EMPTY", 145, false},
        {"no error", 0, false},
    };
#else
    const Case cases[] = {
        {"ENOSPC", ENOSPC, true},
        {"EDQUOT", EDQUOT, true},
        {"EIO", EIO, false},
        {"ENOTEMPTY (39 on Linux)", ENOTEMPTY, false},
        {"EHOSTDOWN (112 on Linux)", EHOSTDOWN, false},
        {"no error", 0, false},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Core::isDiskFullCode(c.code), c.full);
    }
}

TEST(DiskFull, LastOsErrorIsClearedAndRead)
{
    Core::clearLastOsError();
    EXPECT_EQ(Core::lastOsError(), 0);
    // Setting errno directly stands for a failed C library call; lastOsError must report it
    // unchanged.
    errno = ENOSPC;
    EXPECT_EQ(Core::lastOsError(), ENOSPC);
    Core::clearLastOsError();
}

} // namespace
