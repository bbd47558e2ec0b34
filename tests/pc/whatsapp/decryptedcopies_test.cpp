#include "pc/whatsapp/decryptedcopies.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::writeFile;

TEST(DecryptedCopies, RemovesOnlyTheWorkingFoldersOfTheViewer)
{
    QTemporaryDir temp;
    QTemporaryDir outside;
    ASSERT_TRUE(temp.isValid() && outside.isValid());
    const QString root = temp.path();
    writeFile(root + u"/vellmora_wa_1a2b/msgstore.db"_s, "chat in chiaro");
    writeFile(root + u"/vellmora_wa_3c4d/media/wa.db"_s, "contatti");
    writeFile(root + u"/altro_programma/file.txt"_s, "di altri");
    writeFile(root + u"/vellmora_wa_file"_s, "un file, non una cartella");
    writeFile(outside.path() + u"/tenuto.txt"_s, "fuori");
    ASSERT_TRUE(QFile::link(outside.path(), root + u"/vellmora_wa_link"_s));

    Pc::WhatsApp::cleanupDecryptedWhatsApp(root);

    const struct {
        const char* path;
        bool kept;
    } cases[] = {
        {"/vellmora_wa_1a2b", false}, {"/vellmora_wa_3c4d", false}, {"/altro_programma/file.txt", true},
        {"/vellmora_wa_file", true},  {"/vellmora_wa_link", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QFileInfo::exists(root + QString::fromLatin1(c.path)), c.kept);
    }
    // A link is not followed into the folder it points at.
    EXPECT_TRUE(QFileInfo::exists(outside.path() + u"/tenuto.txt"_s));

    // Nothing to remove, or a folder that does not exist: no error.
    Pc::WhatsApp::cleanupDecryptedWhatsApp(root);
    Pc::WhatsApp::cleanupDecryptedWhatsApp(root + u"/manca"_s);
}
