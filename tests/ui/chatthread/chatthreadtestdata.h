#pragma once
// Messages and a shown thread for the chat thread's tests.
#include "pc/ui/chatthread/chatlistview.h"
#include "pc/ui/chatthread/chatthread.h"
#include "tests/ui/uitestsupport.h"

#include <QTest>

#include <memory>

namespace ChatThreadTest {

using Pc::WhatsApp::WaMessage;

struct Msg {
    QString text;
    bool fromMe = false;
    std::optional<QString> sender = std::nullopt;
    int type = 0;
    std::optional<QString> media = std::nullopt;
};

// Oldest first, one minute apart from 5 March 2024 09:07.
inline QList<WaMessage> messages(const QList<Msg>& list)
{
    QList<WaMessage> out;
    const QDateTime base(QDate(2024, 3, 5), QTime(9, 7));
    for (const Msg& m : list) {
        WaMessage w;
        w.id = out.size() + 1;
        w.fromMe = m.fromMe;
        w.date = base.addSecs(60 * out.size());
        w.text = m.text;
        w.type = m.type;
        w.sender = m.sender;
        w.media = m.media;
        out.append(w);
    }
    return out;
}

// `count` messages; every `every`-th (from the oldest) says "match".
inline QList<WaMessage> numbered(int count, int every)
{
    QList<Msg> list;
    for (int i = 0; i < count; ++i)
        list.append({i % every == 0 ? QStringLiteral("match %1").arg(i) : QStringLiteral("riga %1").arg(i)});
    return messages(list);
}

// The media path is the file itself (tests keep real files in a temporary folder).
inline Pc::Ui::MediaLookup mediaAsIs()
{
    return [](const WaMessage& m) { return m.media; };
}

inline std::unique_ptr<Pc::Ui::ChatThread> shown(QList<WaMessage> list, bool group, QSize size = {640, 720})
{
    auto t = std::make_unique<Pc::Ui::ChatThread>(std::move(list), group, mediaAsIs());
    t->resize(size);
    t->show();
    UiTest::settle();
    return t;
}

// Waits, within the tests' deadline, until the condition holds.
template <typename F>
bool waitUntil(F done)
{
    return QTest::qWaitFor(done, int(std::chrono::milliseconds(UiTest::DEADLINE).count()));
}

} // namespace ChatThreadTest
