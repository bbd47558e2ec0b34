#pragma once
// What a file send tells the person who sends while it waits, and what it may ask them.
// Both are optional: without them the send neither shows the wait nor asks for a PIN.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Core::Transfer {

struct SendPrompts {
    using PinAsk = std::function<QCoro::Task<std::optional<QString>>(QString alias, bool wrongBefore)>;

    // true: the offer has gone and its answer is late, someone on the other side must
    // accept it; false: the answer came.
    std::function<void(bool waiting)> onWaitingForAccept;
    // The other side wants a PIN (`wrongBefore`: the last one given was not accepted).
    // Nothing: the person gave up, and the send ends as cancelled.
    PinAsk askPin;
};

} // namespace Core::Transfer
