#pragma once
// The prepare-upload body of one batch of files, written straight as JSON text: for
// thousands of files a tree of JSON values cost more than the exchange itself. The bytes
// are those Core::dumpJson gives for the same ordered object (info, vellmora, files; each
// file: id, fileName, size, fileType, metadata). Plain value, built once per run.
#include "core/identity/deviceinfo.h"
#include "phone/backupprogress.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Phone {

class BatchBody {
public:
    // storageRoot: files below it say where they were (metadata "original"); may be empty.
    // run: the id of this backup run ("run" in the extension object), by which the PC
    // tells the batches of one run from those of another run at the same time; may be empty.
    BatchBody(const Core::Identity::DeviceInfo& me, const QString& token, QString storageRoot, const QString& run = {});

    // The body for items[start, end); file ids are "f0", "f1", ... from start.
    QByteArray write(const QList<ScanItem>& items, qsizetype start, qsizetype end) const;

private:
    void appendFile(QByteArray& out, qsizetype index, const ScanItem& item) const;

    QByteArray m_head; // `{"info":{...},"vellmora":{...},"files":{`
    QString m_storageRoot;
    QByteArray m_sharedStorage; // the phone's own path for m_storageRoot, as a JSON string without its closing quote
};

} // namespace Phone
