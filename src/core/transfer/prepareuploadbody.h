#pragma once
// The body of a prepare-upload: the sender's descriptor and the extension object as JSON,
// the offered files as a list in the order sent. Thread-free: the upload sessions parse on
// a worker, so that a large body never holds the event loop. A generic JSON object keeps
// its keys in order at a cost that grows with the square of their number; here the file
// list is a plain list, read straight from a fast reader's document, and every other
// object is small.
#include "core/jsonutil.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Core::Transfer {

struct OfferedFile {
    QString id;
    QString fileName; // exactly as sent
    qint64 size = 0;  // -1: a number beyond a file size (that file is refused)
    std::optional<QDateTime> modified;
    std::optional<QString> original;
};

struct PrepareUploadBody {
    enum class Problem { None, NotJson, TooDeep, NotObject, NoFileList, TooManyFiles };

    Problem problem = Problem::None;
    Json info;      // the "info" value; null when missing
    Json extension; // the "vellmora" value; null when missing
    std::vector<OfferedFile> files;

    // The phone offers 300 files at a time; a quick send a few hundred at most.
    static constexpr qsizetype MAX_FILES = 5000;
    // Objects other than the file list (descriptor, extension, one file) and nesting.
    static constexpr qsizetype MAX_OBJECT_KEYS = 256;
    static constexpr qsizetype MAX_DEPTH = 32;

    // Stops reading at the first entry beyond maxFiles (TooManyFiles). A file id sent twice
    // keeps its first place and its last value.
    static PrepareUploadBody parse(const QByteArray& body, qsizetype maxFiles = MAX_FILES);
};

// An ISO 8601 time as peers send it ("2025-03-04T20:07:00.000Z"); none when it does not parse.
std::optional<QDateTime> parseWireTime(const std::optional<QString>& text);

} // namespace Core::Transfer
