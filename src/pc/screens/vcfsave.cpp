#include "pc/screens/vcfsave.h"

#include "core/atomicfile.h"
#include "core/log.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace Pc::Screens {

namespace {

QString failed(const QString& why)
{
    Core::Log::e(u"Salvataggio della rubrica non riuscito"_s, why);
    return why;
}

} // namespace

std::optional<QString> saveVcfCopy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    constexpr qint64 CHUNK = 256 * 1024;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(CHUNK);
        if (bytes.isEmpty()) {
            if (in.error() == QFileDevice::NoError)
                break;
            out.cancelWriting();
            return failed(in.errorString());
        }
        if (out.write(bytes) != bytes.size())
            break;
    }
    if (!Core::commitWhole(out))
        return failed(out.errorString());
    return std::nullopt;
}

} // namespace Pc::Screens
