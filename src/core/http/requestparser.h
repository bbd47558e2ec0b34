#pragma once
#include "core/http/requesthead.h"

#include <boost/beast/http/basic_parser.hpp>

namespace Core::Http {

// Beast's request parser without a fields container: the head goes straight into the
// connection's RequestHead, and body bytes into the buffer given by setOutput(). One per
// request, built in place. Used on the connection's thread only.
class RequestParser : public boost::beast::http::basic_parser<true> {
public:
    // Empties `head`, which receives this request's head.
    explicit RequestParser(RequestHead& head);

    // Where the next body bytes go; put() stops with error::need_buffer once it is full.
    void setOutput(char* data, std::size_t size)
    {
        m_out = data;
        m_room = size;
    }
    // Room left in the output given last.
    std::size_t room() const { return m_room; }

private:
    using string_view = boost::beast::string_view;
    using error_code = boost::beast::error_code;

    void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                         error_code& ec) override;
    void on_response_impl(int, string_view, int, error_code& ec) override;
    void on_field_impl(boost::beast::http::field, string_view name, string_view value, error_code& ec) override;
    void on_header_impl(error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code& ec) override;
    std::size_t on_body_impl(string_view body, error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code& ec) override;
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
    void on_finish_impl(error_code& ec) override;

    RequestHead& m_head;
    char* m_out = nullptr;
    std::size_t m_room = 0;
};

} // namespace Core::Http
