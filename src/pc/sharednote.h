#pragma once
// A short text that went between the PC and a phone in this run (quick send's notes).
#include <QDateTime>
#include <QList>
#include <QString>

namespace Pc {

struct SharedNote {
    QString text;
    bool outgoing = false; // sent from the PC
    QString peer;          // the other device's name
    QDateTime time;        // when it was added to the list
};

inline constexpr qsizetype MAX_NOTES = 20;

// Newest first; the oldest note falls off beyond MAX_NOTES.
inline void addNote(QList<SharedNote>& notes, SharedNote note)
{
    notes.prepend(std::move(note));
    while (notes.size() > MAX_NOTES)
        notes.removeLast();
}

} // namespace Pc
