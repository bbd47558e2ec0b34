// libFuzzer target for the protected chat reader. The first byte picks the mode:
// even - the input is a whole file, as anyone could hand it over;
// odd  - the rest is a plain entry stream, sealed here with a valid MAC, so that the
//        entry parser behind the MAC is reached too.
// Key derivation is swapped for a single PBKDF2 round (the real 210,000 rounds would
// allow a handful of runs per second).
#include "pc/qvchat/qvchatcrypto.h"
#include "pc/qvchat/qvchatformat.h"
#include "pc/qvchat/qvchatreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <exception>

using namespace Pc::Qvchat;

namespace {

const QByteArray SALT(16, 's');
const QByteArray NONCE(16, 'n');
const QString PASSWORD = QStringLiteral("Gatto#Blu-2024");

QvchatKeys oneRound(const QByteArray& password, const QByteArray& salt, int)
{
    return deriveKeys(password, salt, 1);
}

QByteArray sealed(const QByteArray& plain)
{
    const QByteArray header = headerJson(SALT, NONCE, 1);
    const QvchatKeys keys = oneRound(PASSWORD.toUtf8(), SALT, 1);
    QByteArray file = QByteArray("QVCHAT\x01", 7) + u32(static_cast<quint32>(header.size())) + header;
    AesCtr cipher(keys.encryption, NONCE);
    file += cipher.apply(plain);
    HmacSha256 mac(keys.mac);
    mac.add(file);
    return file + mac.result();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "qvchat_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QByteArray file = (data[0] & 1) ? sealed(input) : input;
    const QString path = dir.filePath(QStringLiteral("in.qvchat"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
        return 0;
    f.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    try {
        readQvchat(path, PASSWORD, out, oneRound);
    } catch (const QvchatException&) {
    } catch (const Core::FileSystemError&) {}
    QDir(out).removeRecursively();
    return 0;
}
