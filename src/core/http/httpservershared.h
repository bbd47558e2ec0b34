#pragma once
#include "core/http/bodybudget.h"
#include "core/http/httplimits.h"
#include "core/ratelimiter.h"

namespace Core::Http {

// What the connections of one server share. Each connection holds it too, because a
// connection outlives a stopped server until its handler returns.
struct HttpServerShared {
    explicit HttpServerShared(const HttpLimits& limits)
        : wholeBodies(limits.wholeBodyBudgetBytes, limits.wholeBodyBudgetPerAddressBytes),
          trustedBodies(limits.trustedBodyBudgetBytes),
          handshakeLog(limits.handshakeLogBurst, limits.handshakeLogWindow)
    {}

    BodyBudget wholeBodies;   // per client address and in total
    BodyBudget trustedBodies; // bodies of requests that showed a paired device's token
    RateLimiter handshakeLog; // per client address: failed handshakes worth a log line
};

} // namespace Core::Http
