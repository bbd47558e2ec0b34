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

private:
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
};

// The end of a send that the user cancelled.
class SendCancelled : public SendException {
public:
    using SendException::SendException;
};

} // namespace Core::Transfer
