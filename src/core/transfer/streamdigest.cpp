#include "core/transfer/streamdigest.h"

#include <QFile>

#include <openssl/evp.h>

#include <stdexcept>

namespace Core::Transfer {
namespace {

constexpr qint64 READ_PIECE = 1 << 20;

} // namespace

struct StreamDigest::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool started = false;
    ~State() { EVP_MD_CTX_free(context); }

    void start()
    {
        if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 non disponibile");
        started = true;
    }
};

StreamDigest::StreamDigest() : m_state(std::make_unique<State>()) { m_state->start(); }
StreamDigest::~StreamDigest() = default;
StreamDigest::StreamDigest(StreamDigest&&) noexcept = default;
StreamDigest& StreamDigest::operator=(StreamDigest&&) noexcept = default;

void StreamDigest::add(QByteArrayView bytes)
{
    if (!m_state->started)
        m_state->start();
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_state->context, bytes.data(), size_t(bytes.size()));
}

QByteArray StreamDigest::hex()
{
    if (!m_state->started)
        m_state->start();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->context, out, &length);
    m_state->started = false;
    return QByteArray(reinterpret_cast<const char*>(out), qsizetype(length)).toHex();
}

std::optional<QByteArray> StreamDigest::of(qint64 length, const std::function<qint64(char*, qint64)>& read,
                                           const std::function<bool()>& stop)
{
    StreamDigest digest;
    QByteArray buffer(qsizetype(std::min(READ_PIECE, std::max<qint64>(length, 1))), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        if (stop && stop())
            return std::nullopt;
        const qint64 got = read(buffer.data(), std::min<qint64>(buffer.size(), length - done));
        if (got <= 0)
            return std::nullopt;
        digest.add(QByteArrayView(buffer.constData(), got));
        done += got;
    }
    return digest.hex();
}

std::optional<QByteArray> StreamDigest::ofFile(const QString& path, const std::function<bool()>& stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return of(file.size(), [&file](char* data, qint64 max) { return file.read(data, max); }, stop);
}

} // namespace Core::Transfer
