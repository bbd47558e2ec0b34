#pragma once
// The saved-app archive under a phone folder's "App": one folder per package, one per
// saved version with its app.json, APKs and icon. readSavedApps blocks while it reads
// and runs on a background worker (restore list in mode apps, the saved apps view).
#include "core/jsonutil.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Core::Transfer {

struct SavedApp {
    QString package;
    QString label;
    QString versionName;
    qint64 versionCode = 0;
    QStringList apks; // "App/<package folder>/<version folder>/<apk>", ready for download
    qint64 size = 0;  // sum of the newest version's APK lengths
    std::optional<QByteArray> icon;
    QStringList versions; // newest first: versionName, or the code when the name is missing

    Json toJson() const;
};

// Every complete saved app of the phone folder, sorted by label (lower-cased, by code).
QList<SavedApp> readSavedApps(const QString& phoneFolder);

} // namespace Core::Transfer
