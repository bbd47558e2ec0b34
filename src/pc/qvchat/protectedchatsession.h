#pragma once
// What the protected chat viewer holds: the chosen chat file and report, the fingerprint
// check (the file hashed on a long-job worker, with progress), and the chat opened into a
// private temporary folder that goes away with the session, at the program's exit too.
// Interface thread; no widgets.
#include "pc/qvchat/qvchatcontent.h"

#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <utility>

namespace Pc::Qvchat {

struct OpenOutcome {
    std::optional<QvchatContent> content;
    QString error; // the text for the user when there is no content
};

struct HashOutcome {
    QString fingerprint; // empty on failure
    QString error;       // for the log
};

class ProtectedChatSession : public QObject {
    Q_OBJECT
public:
    explicit ProtectedChatSession(QObject* parent = nullptr);
    ~ProtectedChatSession() override; // runs cleanup()

    // A new choice clears the check and the error: it always needs a new check.
    void setChatFile(const QString& path);
    void setReportFile(const QString& path);
    void verify();
    void open(const QString& password);
    // Deletes the opened chat's folder with its contents; a running open or check is stopped
    // and an open that still finishes removes its folder itself.
    void cleanup();

    const std::optional<QString>& chatFile() const { return m_chatFile; }
    const std::optional<QString>& reportFile() const { return m_reportFile; }
    const std::optional<QString>& verifiedFingerprint() const { return m_verified; }
    // (report's, file's)
    const std::optional<std::pair<QString, QString>>& mismatch() const { return m_mismatch; }
    bool busy() const { return m_busy; }
    // The share of the chat file hashed so far, while checking.
    std::optional<double> hashProgress() const { return m_hashProgress; }
    const QString& error() const { return m_error; }
    const std::optional<QvchatContent>& content() const { return m_content; }
    const QString& extractFolder() const { return m_folder; }
    bool canVerify() const { return m_chatFile && m_reportFile && !m_busy; }

signals:
    void changed();

private:
    void clearCheck();
    void hashDone();
    void openDone();

    std::optional<QString> m_chatFile;
    std::optional<QString> m_reportFile;
    std::optional<QString> m_verified;
    std::optional<std::pair<QString, QString>> m_mismatch;
    std::optional<QString> m_expected; // the report's fingerprint while the file is hashed
    bool m_busy = false;
    std::optional<double> m_hashProgress;
    QString m_error;
    std::optional<QvchatContent> m_content;
    QString m_folder;
    QFutureWatcher<HashOutcome> m_hashing;
    QFutureWatcher<OpenOutcome> m_opening;
};

} // namespace Pc::Qvchat
