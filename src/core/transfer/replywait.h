#pragma once
// Waiting for a network reply from a coroutine. The reply's finished signal can be emitted
// from inside abort(), i.e. inside PinnedClient::close() called by whoever stops the work;
// resuming the waiting coroutine right there would let it run to its end and destroy the
// client (or its owner) while close() is still on the stack. So the wait always resumes on
// a later turn of the event loop. The wait has no limit of its own: a PinnedClient's reply
// always finishes, its connect time-out and inactivity limit abort a silent exchange.
#include <QNetworkReply>
#include <qcoro/qcorotask.h>

namespace Core::Transfer {

QCoro::Task<> replyFinished(QNetworkReply* reply);

} // namespace Core::Transfer
