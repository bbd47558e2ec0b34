#pragma once
// The parts of a page that follow the controller: each registered with the aspects it
// shows and the update that brings it up to date in place. Interface thread.
#include "pc/homechanges.h"

#include <QList>

#include <functional>
#include <utility>

namespace Pc::Ui {

class LiveParts {
public:
    using Update = std::function<void()>;
    void add(HomeChanges aspects, Update update) { m_parts.append({aspects, std::move(update)}); }
    void refresh(HomeChanges what) const
    {
        for (const auto& [aspects, update] : m_parts) {
            if (aspects & what)
                update();
        }
    }
    void clear() { m_parts.clear(); }

private:
    QList<std::pair<HomeChanges, Update>> m_parts;
};

} // namespace Pc::Ui
