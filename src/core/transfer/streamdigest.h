#pragma once
// The digest of bytes as they stream past (an upload read from disk, a body written to its
// work file), so that a copy is proved equal to its source without reading it twice. It is
// XXH3-128: it guards against damage in transit and on disk, not against an attacker (TLS
// and the pairing do that), and it costs about a tenth of SHA-256 on the receiver's
// event loop, where SHA-256 took a sixth of the upload rate.
// Also the names the digest travels under: the request header by which a client asks for
// verification, the answer header carrying the receiver's digest, the query key of the
// confirmation and the key of the backup index. All optional: peers and stores without
// them keep working.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Core::Transfer {

namespace Verify {
inline constexpr char REQUEST_HEADER[] = "X-Vellmora-Verify"; // value: ALGORITHM
inline constexpr char ANSWER_HEADER[] = "X-Vellmora-Xxh3";    // lower-case hexadecimal
inline constexpr char ALGORITHM[] = "xxh3-128";
inline constexpr char CONFIRM_QUERY[] = "xxh3"; // upload?...&xxh3=HEX, empty body
inline constexpr char INDEX_KEY[] = "xxh3";
inline constexpr qsizetype HEX_LENGTH = 32;
} // namespace Verify

class StreamDigest {
public:
    StreamDigest();
    ~StreamDigest();
    StreamDigest(StreamDigest&&) noexcept;
    StreamDigest& operator=(StreamDigest&&) noexcept;

    void add(QByteArrayView bytes);
    // 32 lower-case hexadecimal digits (the canonical, big-endian form); the digest ends here (a later add starts over).
    QByteArray hex();

    // The digest of the first `length` bytes given by `read` (a buffer and its size in,
    // the bytes read out; 0 or less ends early). nullopt when the source falls short or
    // `stop` answers true between pieces.
    static std::optional<QByteArray> of(qint64 length, const std::function<qint64(char*, qint64)>& read,
                                        const std::function<bool()>& stop = {});
    // The digest of a whole file; nullopt when it cannot be read to its end.
    static std::optional<QByteArray> ofFile(const QString& path, const std::function<bool()>& stop = {});

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Core::Transfer
