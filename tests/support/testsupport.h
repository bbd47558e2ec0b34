#pragma once
// Helpers shared by the tests: temporary data folders, waiting on coroutines and
// signals with a time limit, and small file utilities.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace TestSupport {

// Points VELLMORA_DATA_DIR at a fresh folder that lives until the process ends.
void useTemporaryDataDir();

// Runs the event loop until pred() holds or the timeout passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Opens the log in the test data folder (once); logLength() marks a point, logContains()
// tells whether the lines written after that point hold `text`.
qint64 logLength();
bool logContains(const QString& text, qint64 from = 0);

// A TCP port that was free a moment ago on every IPv4 interface and that no other test
// process on this machine is given while this one runs.
quint16 freePort();
// The same for UDP.
quint16 freeUdpPort();

// The discovery port of the programs this test process starts (instead of 53317, so that
// parallel runs keep apart), and their environment: the system's with that port set.
quint16 programDiscoveryPort();
QProcessEnvironment programEnvironment();

// The folder of the built programs (vellmora, vellmora-tool, ...).
QString binDir();

} // namespace TestSupport
