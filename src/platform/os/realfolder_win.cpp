/*
 * Opens the base and then each segment by its full path, and keeps all those handles until the
 * object is destroyed or assigned over. Each handle is taken first and its attributes are read
 * through it; a reparse point or a plain file ends the walk. Later calls build full paths from
 * m_path and a checked name. A failed walk leaves the object closed, with a Windows error code
 * that those calls hand back.
 */
#include "platform/os/realfolder.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <vector>
#include <windows.h>

namespace Platform {
namespace {

bool isPlainSegment(const QString& segment)
{
    // Windows takes both slashes as separators, so either one would make a single segment reach
    // through several folders.
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..")
           && !segment.contains(QLatin1Char('/')) && !segment.contains(QLatin1Char('\\'));
}

std::wstring nativeOf(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Opens a name itself, never the target of a reparse point (symbolic link or junction).
HANDLE openNoFollow(const QString& path, DWORD access, DWORD share, DWORD disposition, DWORD extraFlags)
{
    return ::CreateFileW(nativeOf(path).c_str(), access, share, nullptr, disposition,
                         FILE_FLAG_OPEN_REPARSE_POINT | extraFlags, nullptr);
}

DWORD attributesOf(HANDLE h)
{
    // Asks through the handle and not by path, so the answer is about the very object that was
    // opened. Both callers treat INVALID_FILE_ATTRIBUTES as a refusal.
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

} // namespace

// Every segment stays open without FILE_SHARE_DELETE: nobody can rename or replace it
// with a junction while the folder is in use.
struct RealFolder::Handles {
    std::vector<HANDLE> chain;
    ~Handles()
    {
        for (HANDLE h : chain)
            ::CloseHandle(h);
    }
};

RealFolder::RealFolder() = default;
RealFolder::RealFolder(RealFolder&& other) noexcept = default;
RealFolder& RealFolder::operator=(RealFolder&& other) noexcept = default;
RealFolder::~RealFolder() = default;

RealFolder RealFolder::open(const QString& base, const QStringList& segments, Create create)
{
    RealFolder folder;
    folder.m_path = base;
    // Moved into the folder only at the end, so an early return closes the handles gathered so far
    // and isOpen() stays false.
    auto handles = std::make_unique<Handles>();
    constexpr DWORD SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Without
    // FILE_FLAG_OPEN_REPARSE_POINT the base is followed when it is a link, unlike the segments.
    HANDLE root = ::CreateFileW(nativeOf(base).c_str(), FILE_READ_ATTRIBUTES, SHARE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root == INVALID_HANDLE_VALUE) {
        folder.m_error = static_cast<int>(::GetLastError());
        return folder;
    }
    handles->chain.push_back(root);
    for (const QString& segment : segments) {
        folder.m_path += QLatin1Char('/') + segment;
        if (!isPlainSegment(segment)) {
            folder.m_error = ERROR_INVALID_NAME;
            return folder;
        }
        // Creation is tried for every segment, so ERROR_ALREADY_EXISTS is the usual result for
        // those already there. A file of that name gives it too, and is refused by the attribute
        // check below.
        if (create == Create::Missing && !::CreateDirectoryW(nativeOf(folder.m_path).c_str(), nullptr)
            && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            folder.m_error = static_cast<int>(::GetLastError());
            return folder;
        }
        HANDLE h = openNoFollow(folder.m_path, FILE_READ_ATTRIBUTES, SHARE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (h == INVALID_HANDLE_VALUE) {
            folder.m_error = static_cast<int>(::GetLastError());
            return folder;
        }
        // Stored before the check, so that a refused segment's handle is closed with the rest.
        handles->chain.push_back(h);
        const DWORD attributes = attributesOf(h);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            folder.m_error = ERROR_CANT_ACCESS_FILE;
            return folder;
        }
    }
    folder.m_handles = std::move(handles);
    return folder;
}

bool RealFolder::isOpen() const
{
    return m_handles && !m_handles->chain.empty();
}

int RealFolder::openFile(const QString& name, Access access, int* error) const
{
    if (!isOpen() || !isPlainSegment(name)) {
        *error = isOpen() ? ERROR_INVALID_NAME : m_error;
        return -1;
    }
    // These starting values are the ones for Access::Read; the other cases change what they need.
    DWORD desired = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    int crtFlags = _O_RDONLY;
    switch (access) {
    case Access::Read: break;
    case Access::ReadWrite:
        desired = GENERIC_READ | GENERIC_WRITE;
        crtFlags = _O_RDWR;
        break;
    case Access::CreateNew:
        desired = GENERIC_WRITE;
        disposition = CREATE_NEW;
        crtFlags = _O_WRONLY;
        break;
    case Access::AppendOrCreate:
        // Append access without general write access lets data go only to the end of the file.
        // SYNCHRONIZE is needed for ordinary blocking writes.
        desired = FILE_APPEND_DATA | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
        crtFlags = _O_WRONLY | _O_APPEND;
        break;
    }
    // Delete sharing is allowed for files, so one that is open here can still be renamed or
    // removed.
    constexpr DWORD SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = openNoFollow(m_path + QLatin1Char('/') + name, desired, SHARE, disposition, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
        *error = static_cast<int>(::GetLastError());
        return -1;
    }
    const DWORD attributes = attributesOf(h);
    // A link at the name was opened as itself, so it shows here as a reparse point and is refused
    // before any data is read or written.
    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(h);
        *error = ERROR_CANT_ACCESS_FILE;
        return -1;
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both. _O_BINARY
    // keeps line endings from being translated.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags | _O_BINARY);
    // The C runtime reports this failure through errno, so a Windows code is chosen here to keep
    // *error in one numbering.
    if (fd < 0) {
        ::CloseHandle(h);
        *error = ERROR_TOO_MANY_OPEN_FILES;
    }
    return fd;
}

int RealFolder::rename(const QString& from, const QString& to) const
{
    if (!isOpen())
        return m_error;
    if (!isPlainSegment(from) || !isPlainSegment(to))
        return ERROR_INVALID_NAME;
    const std::wstring source = nativeOf(m_path + QLatin1Char('/') + from);
    const std::wstring target = nativeOf(m_path + QLatin1Char('/') + to);
    // Without MOVEFILE_REPLACE_EXISTING the call would fail whenever the target exists.
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : static_cast<int>(::GetLastError());
}

int RealFolder::remove(const QString& name) const
{
    if (!isOpen())
        return m_error;
    if (!isPlainSegment(name))
        return ERROR_INVALID_NAME;
    // A symbolic link at the name is deleted itself; its target stays.
    return ::DeleteFileW(nativeOf(m_path + QLatin1Char('/') + name).c_str()) ? 0 : static_cast<int>(::GetLastError());
}

// NTFS journals its names: a completed rename survives a power cut on its own.
int RealFolder::sync() const
{
    return isOpen() ? 0 : m_error;
}

int RealFolder::linkCount(int fd)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // The descriptor keeps owning the handle, so it is not closed here.
    return h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info) ? static_cast<int>(info.nNumberOfLinks)
                                                                               : -1;
}

bool RealFolder::isLinkRefusal(int code)
{
    // ERROR_CANT_ACCESS_FILE is the code that open() and openFile() set themselves; the other two
    // can only come from a system call.
    return code == ERROR_CANT_ACCESS_FILE || code == ERROR_DIRECTORY || code == ERROR_PATH_NOT_FOUND;
}

} // namespace Platform
