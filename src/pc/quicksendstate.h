#pragma once
// The state of the PC's file send to a phone (quick send), kept by the home controller for
// the run only.
#include "core/transfer/sendcancel.h"

#include <QString>

#include <memory>
#include <optional>

namespace Pc {

struct QuickSendState {
    bool sending = false;
    std::optional<double> progress;                     // 0..1 while sending
    QString label;                                      // "\"foto.jpg\"" or "3 file"
    std::optional<QString> result;                      // the success line of the last send
    std::shared_ptr<Core::Transfer::SendCancel> cancel; // of the running send
    std::optional<QString> waitingFor;                  // the phone whose user has not accepted the offer yet
};

} // namespace Pc
