// The server's request parser against Beast's parser with its own fields container: any
// bytes must give the same verdict, the same head (fields found by lower-case name, repeats
// joined with ", ", the path decoded) and the same body bytes, however small the pieces the
// body is handed out in. The first byte chooses the piece size.
#include "core/http/requestparser.h"

#include <QUrl>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace http = boost::beast::http;

namespace {

constexpr std::uint32_t HEADER_LIMIT = 16 * 1024;

QByteArrayView view(boost::beast::string_view s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const char* in = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    // No body can be longer than the input; a larger announced length is refused by both
    // parsers alike, and the reference's string body never reserves it.
    http::request_parser<http::string_body> reference;
    reference.header_limit(HEADER_LIMIT);
    reference.body_limit(std::uint64_t(n));
    reference.eager(true);
    boost::beast::error_code referenceError;
    const std::size_t referenceUsed = reference.put(boost::asio::buffer(in, n), referenceError);

    Core::Http::RequestHead head;
    Core::Http::RequestParser parser(head);
    parser.header_limit(HEADER_LIMIT);
    parser.body_limit(std::uint64_t(n));
    parser.eager(true);
    std::vector<char> out(piece);
    std::string body;
    std::size_t used = 0;
    boost::beast::error_code error;
    // Each round takes at least one byte or ends: the piece has room for one at least.
    for (std::size_t round = 0; round <= n + 1; ++round) {
        parser.setOutput(out.data(), piece);
        used += parser.put(boost::asio::buffer(in + used, n - used), error);
        body.append(out.data(), piece - parser.room());
        if (error != http::error::need_buffer || parser.is_done())
            break;
    }
    if (error == http::error::need_buffer)
        error = {};

    check(error == referenceError);
    check(used == referenceUsed);
    check(parser.is_header_done() == reference.is_header_done());
    check(parser.is_done() == reference.is_done());
    check(body == reference.get().body());
    if (!reference.is_header_done())
        return 0;

    const auto& expected = reference.get();
    check(head.method() == view(expected.method_string()));
    check(head.target() == view(expected.target()));
    check(head.version() == int(expected.version()));
    const QByteArray target = head.target();
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.first(q);
    check(head.path() == (rawPath.contains('%') ? QUrl::fromPercentEncoding(rawPath) : QString::fromUtf8(rawPath)));
    check(head.hasQuery() == (q >= 0));
    for (const auto& field : expected) {
        const QByteArray name = view(field.name_string()).toByteArray().toLower();
        QByteArray joined;
        bool found = false;
        for (const auto& other : expected) {
            if (view(other.name_string()).toByteArray().toLower() != name)
                continue;
            if (found)
                joined += ", ";
            joined += view(other.value());
            found = true;
        }
        check(head.contains(name));
        check(head.value(name) == joined);
    }
    return 0;
}
