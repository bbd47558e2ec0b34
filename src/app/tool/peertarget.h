#pragma once
// What the commands that talk to a phone share: the --to and --fingerprint options, the
// phone as a send target (with the name and token stored when it was paired), and this
// PC's own descriptor built from the identity in the data folder.
#include "core/identity/deviceinfo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <qcoro/qcorotask.h>

#include <optional>

namespace App::Tool {

struct PeerOptions {
    QCommandLineOption to;
    QCommandLineOption fingerprint;

    PeerOptions();
    void addTo(QCommandLineParser& parser) const { parser.addOptions({to, fingerprint}); }
};

struct PeerTarget {
    Core::Identity::DeviceInfo phone; // address, port, pinned fingerprint, alias
    std::optional<QString> token;     // of the paired phone, when there is one
    Core::Identity::DeviceInfo self;  // this PC's descriptor
};

// Reads the options (ToolError when they are missing or malformed), loads the identity and
// the PC settings of the data folder.
QCoro::Task<PeerTarget> loadPeerTarget(const QCommandLineParser& parser, const PeerOptions& options);

} // namespace App::Tool
