#pragma once
// The plain-text report written beside each protected chat file, for the professional
// who receives it. It is always Italian and carries the file's SHA-256, which the
// protected chat viewer reads back to check the file.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace Pc::Qvchat {

// The facts a report states; the text depends on nothing else.
struct QvchatReportFacts {
    QDateTime writtenAt;
    QString hostName;
    std::optional<QString> phone;
    QString chatName;
    QString fileName;
    qint64 fileSize = 0;
    int messages = 0;
    int attachments = 0;
    QString sha256; // lower-case hexadecimal
};

// The maker's line of the report, from the build settings.
QString makerIdentification();

QString reportText(const QvchatReportFacts& facts);
QString reportFileFor(const QString& chatFile);
// The fingerprint after the report's label, lower-cased; none without label or 64 digits.
std::optional<QString> hashInReport(const QString& reportText);

// Lower-case hexadecimal SHA-256 of a file, streamed (blocking; see sha256OfFile).
QString sha256HexOfFile(const QString& file);
// The same, calling step(bytes hashed, file size) after each chunk; a step that throws
// stops the hashing with its exception.
using HashStep = std::function<void(qint64 done, qint64 total)>;
QString sha256HexOfFile(const QString& file, const HashStep& step);

// Blocking writeQvchatReport, for workers: fingerprints the finished chat file and writes
// its report whole; gives the report's path.
QString writeQvchatReportNow(const QString& chatFile, const QString& chatName, int attachments, int messages,
                             const std::optional<QString>& phone);
QCoro::Task<QString> sha256OfFile(QString file);

// Fingerprints the finished chat file on a worker and writes its report; gives the report's path.
QCoro::Task<QString> writeQvchatReport(QString chatFile, QString chatName, int attachments, int messages,
                                       std::optional<QString> phone);

} // namespace Pc::Qvchat
