// Every prepare-upload body from a phone or a sender goes through PrepareUploadBody::parse:
// any bytes must give a body or a problem, never a crash, and a body must keep its limits.
#include "core/transfer/prepareuploadbody.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Core::Transfer::PrepareUploadBody;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    constexpr qsizetype MAX_FILES = 8;
    const PrepareUploadBody body = PrepareUploadBody::parse(bytes, MAX_FILES);
    if (body.problem != PrepareUploadBody::Problem::None && !body.files.empty())
        std::abort();
    if (qsizetype(body.files.size()) > MAX_FILES)
        std::abort();
    QSet<QString> ids;
    for (const auto& file : body.files)
        ids.insert(file.id);
    if (ids.size() != qsizetype(body.files.size()))
        std::abort(); // a file id sent twice keeps one place
    (void)Core::dumpJson(body.info);
    (void)Core::dumpJson(body.extension);
    return 0;
}
