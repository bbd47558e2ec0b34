/*
 * Writes a plain-text report beside an exported chat file and can read the fingerprint back out of
 * such a report. writeQvchatReportNow hashes the file, gathers the facts, has reportText lay them
 * out and saves the result under the name reportFileFor gives. hashInReport goes the other way and
 * finds the hash by its label. That label is therefore a small format of its own, shared by
 * reportText and hashInReport, and must change in both together.
 */
#include "pc/qvchat/qvchatreport.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/translations.h"
#include "core/version.h"
#include "pc/qvchat/qvchatcrypto.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

constexpr qint64 HASH_CHUNK = 1 << 20;
const QString CHAT_SUFFIX = u".qvchat"_s;
const QString REPORT_SUFFIX = u" - report.txt"_s;

} // namespace

QString makerIdentification()
{
    return QString::fromUtf8(VELLMORA_MAKER_NAME) + u", "_s + QString::fromUtf8(VELLMORA_MAKER_TOWN) + u" - "_s
           + QString::fromUtf8(VELLMORA_MAKER_WEB);
}

QString reportText(const QvchatReportFacts& f)
{
    const QString version = Core::appVersion();
    QString t;
    t += u"VELLMORA+ (v"_s + version + u") - REPORT DI ESPORTAZIONE\n\nData e ora dell'esportazione: "_s
         + f.writtenAt.toString(u"dd/MM/yyyy HH:mm:ss"_s);
    t += u"\nSoftware: Vellmora+ "_s + version + u" - "_s + makerIdentification() + u"\nPC: "_s;
    t += f.hostName + u"\nTelefono di origine: "_s + f.phone.value_or(u"-"_s)
         + u" (collegato al PC sulla rete di casa, abbinato con QR code)\n\nCHAT ESPORTATA\nChat: "_s + f.chatName;
    t += u"\nFile: "_s + f.fileName + u"\nDimensione: "_s + QString::number(f.fileSize) + u" byte\nMessaggi: "_s
         + QString::number(f.messages) + u"\nAllegati inclusi (foto, vocali, video, documenti): "_s
         + QString::number(f.attachments);
    // The 210.000 is fixed text matching QVCHAT_ITERATIONS, so the two must change together.
    t += u"\nProtezione: AES-256-CTR con controllo di integrità HMAC-SHA256; chiave ricavata dalla password con "
         u"PBKDF2-HMAC-SHA256, 210.000 iterazioni\n\nIMPRONTA DEL FILE\n"_s;
    // hashInReport searches for this exact label followed by 64 hex digits.
    t += u"SHA-256 (file .qvchat): "_s + f.sha256;
    t += u"\n\nAVVISO PER IL PROFESSIONISTA (avvocato, CAF, sindacato, patronato)\n"
         u"L'impronta SHA-256 permette di verificare che il file .qvchat non sia stato modificato dopo "
         u"l'esportazione: qualunque modifica, anche di un solo carattere, cambia l'impronta."_s
         + u" Vellmora+ la ricontrolla da solo quando si apre la chat insieme a questo report.\n"_s
         + u"Questo report non è una copia forense certificata. Il professionista può firmarlo digitalmente per "
           u"conservarne la data.\n"_s;
    return t;
}

// "a/b.qvchat" gives "a/b - report.txt", while "a/b.bak" keeps its ending and gives "a/b.bak -
// report.txt". The suffix test is case-sensitive.
QString reportFileFor(const QString& chatFile)
{
    const QString base = chatFile.endsWith(CHAT_SUFFIX) ? chatFile.chopped(CHAT_SUFFIX.size()) : chatFile;
    return base + REPORT_SUFFIX;
}

std::optional<QString> hashInReport(const QString& reportText)
{
    // Escaping is needed because the label contains parentheses and a dot. The first match in the
    // text is the one used.
    static const QRegularExpression pattern(QRegularExpression::escape(u"SHA-256 (file .qvchat):"_s)
                                            + u"\\s*([0-9a-fA-F]{64})"_s);
    const auto m = pattern.match(reportText);
    if (!m.hasMatch())
        return std::nullopt;
    // Lower case matches what sha256HexOfFile returns, so the two can be compared directly even if
    // the report holds capitals.
    return m.captured(1).toLower();
}

QString sha256HexOfFile(const QString& path)
{
    return sha256HexOfFile(path, {});
}

// Hashes in blocks of up to 1 MiB, so memory use does not grow with the file. An empty file gives
// the hash of no bytes.
QString sha256HexOfFile(const QString& path, const HashStep& step)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Core::FileSystemError(Core::tr(u"Non riesco a leggere il file {a}."_s, path), path, f.error());
    const qint64 total = f.size();
    qint64 done = 0;
    Sha256 hash;
    QByteArray buf(HASH_CHUNK, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buf.data(), buf.size());
        if (n < 0)
            throw Core::FileSystemError(Core::tr(u"Non riesco a leggere il file {a}."_s, path), path, f.error());
        if (n == 0)
            break;
        hash.add(buf.constData(), n);
        done += n;
        // Called after a block is hashed, with the running total; total is the size at opening. An
        // empty step is skipped, which is how the one-argument form works.
        if (step)
            step(done, total);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString writeQvchatReportNow(const QString& chatFile, const QString& chatName, int attachments, int messages,
                             const std::optional<QString>& phone)
{
    // The hash describes the file as it is on disk now, so the chat must be completely written
    // before this is called.
    const QString fingerprint = sha256HexOfFile(chatFile);
    const QFileInfo info(chatFile);
    // Filled by position: messages come before attachments here, the reverse of this function's
    // parameters.
    const QvchatReportFacts facts{QDateTime::currentDateTime(),
                                  QSysInfo::machineHostName(),
                                  phone,
                                  chatName,
                                  info.fileName(),
                                  info.size(),
                                  messages,
                                  attachments,
                                  fingerprint};
    const QString reportFile = reportFileFor(chatFile);
    QSaveFile out(reportFile);
    // The steps run left to right and stop at the first failure; without a commit QSaveFile
    // discards what was written and an earlier report stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(reportText(facts).toUtf8()) < 0 || !Core::commitWhole(out))
        throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, reportFile), reportFile,
                                    out.error());
    return reportFile;
}

} // namespace Pc::Qvchat
