#pragma once
// Whether the file system reserves the old device names (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9) in every folder, so that the backup store must map them to other names.
namespace Platform {

bool reservesDeviceNames();

} // namespace Platform
