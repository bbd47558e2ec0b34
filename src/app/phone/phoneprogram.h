#pragma once
// vellmora-phone: the phone engine as a program. Parses the command line, keeps the
// desktop host's settings, and runs one command (pair, run, backup, stop, serve) on the
// event loop, ending the application with the command's exit status.
#include "core/identity/deviceinfo.h"
#include "core/records/paireddevice.h"
#include "core/schedule/backupkind.h"
#include "phone/host/desktophost.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace Core::Identity {
class Identity;
}
namespace Phone {
class BackupDriver;
class PhoneServer;
} // namespace Phone

namespace PhoneApp {

// EXIT_INCOMPLETE: the backups ran, but a file was not saved or a paired PC was not found.
enum ExitStatus {
    EXIT_DONE = 0,
    EXIT_FAILED = 1,
    EXIT_BAD_ARGUMENTS = 2,
    EXIT_CONTINUE = 3,
    EXIT_STOPPED = 4,
    EXIT_INCOMPLETE = 5
};
// run() gives it when the command keeps the program running (serve).
inline constexpr int SERVING = -1;

struct CommandLine {
    QString command;
    QStringList positional;
    QString kind = QStringLiteral("all");
    std::optional<int> port;   // serve port
    std::optional<int> pcPort; // the PC's port at its stored addresses
    QString supportDir;
    std::optional<QString> storage, name, model, messages, apps;
    std::optional<bool> foreground;
    QStringList folders; // --folder, each absolute
    bool help = false;
    bool version = false;
    bool verbose = false; // the log's lines on the terminal too
    QString error;        // a mistake in the arguments, translated

    // Without --support or VELLMORA_PHONE_DIR the support folder is the user's
    // ~/.local/share/vellmora-phone, so that the installed program needs no option.
    static CommandLine parse(const QStringList& args);
    static QString defaultSupportDir();
};

class PhoneProgram {
public:
    explicit PhoneProgram(CommandLine line);
    ~PhoneProgram();

    QCoro::Task<int> run();
    // Ctrl+C or SIGTERM: a running backup stops as at its time limit (resume kept, slot
    // not skipped, exit status "continue"); without one the program ends at once. A pairing
    // under way ends with "stopped", saying that nothing changed.
    void stop();

private:
    QCoro::Task<int> pair();
    QCoro::Task<int> scheduledRun();
    QCoro::Task<int> backup();
    QCoro::Task<int> serve();
    QCoro::Task<> serveBackup(QString pcFingerprint, Core::Schedule::BackupKind kind);
    QCoro::Task<> serveRefresh(QString pcFingerprint);
    QCoro::Task<> serveRestore(QString pcFingerprint);
    // A paired PC found on the network, with its pairing; says so when it is not found.
    struct ReachedPc {
        Core::Identity::DeviceInfo info;
        Core::Records::PairedDevice paired;
    };
    QCoro::Task<std::optional<ReachedPc>> reachPc(QString pcFingerprint);
    // The HTTPS port of a paired PC: --pc-port, else the one its pairing link gave.
    int pcPortOf(const QString& pcFingerprint) const;
    void makeDriver(bool withProgressLine, int ownPort);
    void print(const QString& line);
    // Says how to pair when no PC is paired yet.
    bool tellToPairFirst();
    // One line per PC of the driver's last run; the exit status of the run.
    int printOutcomes(const QString& outcome);
    static int exitFor(const QString& outcome);

    CommandLine m_line;
    Phone::Host::DesktopHostConfig m_config;
    std::unique_ptr<Phone::Host::DesktopHost> m_host;
    std::unique_ptr<Core::Identity::Identity> m_identity;
    std::unique_ptr<Phone::BackupDriver> m_driver;
    std::unique_ptr<Phone::PhoneServer> m_server;
    bool m_stopping = false;
    bool m_backupAsked = false; // a backup the PC asked for is being prepared or runs
};

} // namespace PhoneApp
