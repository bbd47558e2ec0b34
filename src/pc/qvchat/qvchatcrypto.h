#pragma once
// Thin RAII wrappers over the OpenSSL primitives the protected chat file is made of:
// PBKDF2-HMAC-SHA256, AES-256-CTR, HMAC-SHA256, SHA-256 and the system's secure random
// source. Each object is used by one thread at a time.
#include <QByteArray>

#include <memory>

namespace Pc::Qvchat {

QByteArray randomBytes(int n);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
// True when both hold the same bytes; the time taken does not depend on where they differ.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b);

// AES-256 in counter mode; the whole 16-byte block counts as one big-endian number, and
// the keystream runs on across calls.
class AesCtr {
public:
    AesCtr(const QByteArray& key32, const QByteArray& counter16);
    ~AesCtr();
    AesCtr(const AesCtr&) = delete;
    AesCtr& operator=(const AesCtr&) = delete;
    void apply(char* data, qsizetype n);
    QByteArray apply(QByteArray data);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class HmacSha256 {
public:
    explicit HmacSha256(const QByteArray& key);
    ~HmacSha256();
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;
    void add(const char* data, qsizetype n);
    void add(const QByteArray& data) { add(data.constData(), data.size()); }
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const char* data, qsizetype n);
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Pc::Qvchat
