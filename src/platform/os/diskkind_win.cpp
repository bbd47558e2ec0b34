#include "platform/os/diskkind.h"

#include <QDir>

#include <windows.h>
#include <winioctl.h>

#include <vector>

namespace Platform {

bool isOnRotatingDisk(const QString& path)
{
    // The volume the path lies on ("E:\"), opened as a device for the seek-penalty query.
    const std::wstring native = QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
    std::vector<wchar_t> root(MAX_PATH + 1);
    if (!GetVolumePathNameW(native.c_str(), root.data(), DWORD(root.size())))
        return false;
    std::wstring volume(root.data());
    if (volume.size() < 2 || volume[1] != L':')
        return false; // network shares and mounted folders: unknown
    const std::wstring device = L"\\\\.\\" + volume.substr(0, 2);
    HANDLE h = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR answer{};
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &answer, sizeof(answer),
                                    &got, nullptr);
    CloseHandle(h);
    return ok && got >= sizeof(answer) && answer.IncursSeekPenalty;
}

} // namespace Platform
