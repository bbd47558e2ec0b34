/*
 * Receives the callbacks of Beast's parser and passes the start line and fields on to the
 * RequestHead, and body bytes to the buffer set by setOutput(). Clearing the error code tells
 * Beast to go on; only a full buffer stops it.
 */
#include "core/http/requestparser.h"

#include <boost/beast/http/error.hpp>

#include <cstring>

namespace Core::Http {
namespace {

QByteArrayView view(boost::beast::string_view s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

} // namespace

RequestParser::RequestParser(RequestHead& head) : m_head(head)
{
    m_head.clear();
}

void RequestParser::on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                                    error_code& ec)
{
    m_head.setStartLine(view(method), view(target), version);
    ec = {};
}

// Not called when parsing requests; the base class demands an override.
void RequestParser::on_response_impl(int, string_view, int, error_code& ec)
{
    ec = {};
}

void RequestParser::on_field_impl(boost::beast::http::field, string_view name, string_view value, error_code& ec)
{
    m_head.addField(view(name), view(value));
    ec = {};
}

void RequestParser::on_header_impl(error_code& ec)
{
    ec = {};
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>&, error_code& ec)
{
    ec = {};
}

std::size_t RequestParser::on_body_impl(string_view body, error_code& ec)
{
    // As Beast's buffer body: copy what fits, ask for a new buffer for the rest.
    const std::size_t n = std::min(m_room, body.size());
    // With no room m_out may still be null, so the copy is skipped.
    if (n > 0)
        std::memcpy(m_out, body.data(), n);
    m_out += n;
    m_room -= n;
    // With room for 100 and 150 bytes offered, 100 are taken and need_buffer is set; the other 50
    // come again after the next setOutput().
    if (n == body.size())
        ec = {};
    else
        ec = boost::beast::http::error::need_buffer;
    return n;
}

void RequestParser::on_chunk_header_impl(std::uint64_t, string_view, error_code& ec)
{
    ec = {};
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec)
{
    return on_body_impl(body, ec);
}

void RequestParser::on_finish_impl(error_code& ec)
{
    ec = {};
}

} // namespace Core::Http
