#pragma once
// Lets the user stop a running file send. The caller keeps one per send and calls cancel();
// the send closes its connections and ends with SendCancelled. Interface thread only.
#include "core/transfer/sendexception.h"

#include <functional>

namespace Core::Transfer {

class SendCancel {
public:
    void cancel()
    {
        m_cancelled = true;
        if (m_onCancel)
            m_onCancel();
    }
    bool isCancelled() const { return m_cancelled; }
    // Set by the running send for as long as it runs.
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }
    // After a cancel the receiver is told on its own, so that the user is free at once; a
    // caller that ends right after the send (a command-line program) has the send wait for it.
    void setAwaitNotice(bool await) { m_awaitNotice = await; }
    bool awaitsNotice() const { return m_awaitNotice; }

private:
    bool m_cancelled = false;
    bool m_awaitNotice = false;
    std::function<void()> m_onCancel;
};

// The end of a send that the user cancelled.
class SendCancelled : public SendException {
public:
    using SendException::SendException;
};

} // namespace Core::Transfer
