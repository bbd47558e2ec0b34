#pragma once
#include <QString>

namespace Core {

// The one folder where the program keeps its own files: "dati" beside the program
// when it can be written and the program is not installed (bin/ beside share/vellmora/),
// else the per-user application-support folder. Chosen once per process.
// VELLMORA_DATA_DIR overrides it (tests only).
QString appDataDir();

// The choice itself, given the two candidates; exposed for tests.
QString chooseDataDir(const QString& programDir, const QString& oldDir);

// Forgets the cached choice (tests only).
void resetAppDataDirForTests();

} // namespace Core
