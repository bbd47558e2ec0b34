#pragma once
// One file offered to a phone: its path on disk and the name under which it is offered.
#include <QFileInfo>
#include <QString>

namespace Core::Transfer {

struct SendItem {
    QString path;
    QString name;

    // The name is the last component of the path.
    static SendItem fromPath(const QString& path) { return SendItem{path, QFileInfo(path).fileName()}; }
};

} // namespace Core::Transfer
