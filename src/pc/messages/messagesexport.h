#pragma once
// Reads the phone's export of SMS, call log and address book ("sms.json",
// "chiamate.json", "rubrica.json", "rubrica.vcf") from the dated copies kept in a phone's
// backup folder. No screen: the messages view shows what this returns.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pc::Messages {

inline constexpr char COPIES_FOLDER[] = "Messaggi chiamate rubrica";

struct Sms {
    QString address;
    QString name;
    QString body;
    QDateTime date; // local time
    bool outgoing = false;
};

struct Call {
    QString number;
    QString name;
    QString type;
    QDateTime date;
    qint64 duration = 0; // seconds
};

struct Contact {
    QString name;
    QStringList phones;
    QStringList emails;
    QStringList sources; // source names, without duplicates, in first-seen order
};

// One opened copy. Lists read before a failure stay; error is then the text to show.
struct MessagesCopy {
    QList<Sms> sms;
    QList<Call> calls;
    QList<Contact> contacts;
    std::optional<QString> vcf; // "rubrica.vcf" when the copy has it
    std::optional<QString> error;
};

// The copy folders inside a phone's backup folder, newest stamp first.
QStringList loadVersions(const QString& phoneFolder);
// "Copia del 05/03/2025 alle 14:30" for a stamped folder, else the folder's name.
QString versionLabel(const QString& copyFolder);
MessagesCopy openCopy(const QString& copyFolder);

// The name shown for an account type of a contact's source.
QString sourceName(const QString& accountType);

} // namespace Pc::Messages
