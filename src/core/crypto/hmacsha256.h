#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace Core::Crypto {

// HMAC-SHA256 (RFC 2104) of message under key: 32 bytes.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView message);

} // namespace Core::Crypto
