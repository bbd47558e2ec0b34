// The WhatsApp viewer on a big backup, offscreen: from "Apri le chat" with the key typed to
// the chat list drawn, then from choosing the biggest chat to its thread drawn. Run by
// wa_viewer_bench.py, which builds the backup store and measures the peak memory.
//
//     wa_viewer_bench STORE PHONE KEY_FILE   (prints open_s=… big_chat_s=… big_chat_messages=…)
#include "core/translations.h"
#include "pc/secret/secretstore.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/theme.h"
#include "pc/ui/whatsappviewer/wakeyform.h"
#include "pc/ui/whatsappviewer/whatsappviewerpage.h"
#include "pc/whatsapp/decryptedcopies.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Keeps the key in memory: the bench measures the viewer, not a keyring.
class MemoryStore : public Pc::Secret::SecretStore {
public:
    QCoro::Task<std::optional<QString>> protect(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> unprotect(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> available() override { co_return true; }
    QCoro::Task<void> forget(QString) override { co_return; }
};

bool waitFor(const std::function<bool()>& done, int limitMs = 900'000)
{
    // Sleeps between events (a busy loop would take a core from the decryption); the tick
    // wakes it to look at the clock.
    QTimer tick;
    tick.start(100);
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Pc::Ui::Theme::apply(app);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: wa_viewer_bench STORE PHONE KEY_FILE\n");
        return 2;
    }
    QFile keyFile(args.at(3));
    if (!keyFile.open(QIODevice::ReadOnly))
        return 2;
    const QString key = QString::fromUtf8(keyFile.readAll()).trimmed();
    Pc::Settings::PcSettings settings;
    Pc::Screens::WhatsAppViewerInputs inputs{args.at(1),
                                             {args.at(2)},
                                             [&settings] { return &settings; },
                                             [&settings](QString phone, QString stored) -> QCoro::Task<> {
                                                 settings.waKeysByPhone.insert(phone, stored);
                                                 co_return;
                                             },
                                             []() -> QCoro::Task<> { co_return; },
                                             std::make_shared<MemoryStore>(),
                                             {}};
    Pc::Ui::WhatsAppViewerPage page(std::move(inputs), {});
    page.resize(1200, 800);
    page.show();
    auto& state = page.state();
    if (!waitFor([&state] { return !state.loading() && state.needsKey(); }))
        return 1;

    QElapsedTimer timer;
    double decryptedSeconds = 0; // when the chats start being read
    QObject::connect(&state, &Pc::Screens::WhatsAppViewerState::changed, &page, [&] {
        if (decryptedSeconds == 0 && state.status() && !state.progress() && timer.isValid() && timer.elapsed() > 0
            && state.status() != Core::tr(u"Apro il backup…"_s))
            decryptedSeconds = timer.nsecsElapsed() / 1e9;
    });
    page.keyForm()->field()->setPlainText(key);
    timer.start();
    page.keyForm()->openButton()->click();
    if (!waitFor([&state] { return state.archive() && !state.status() && !state.readingMessages(); }))
        return 1;
    page.grab(); // the chat list drawn
    const double openSeconds = timer.nsecsElapsed() / 1e9;

    qint64 biggest = 0;
    qint64 most = -1;
    for (const auto& chat : state.chats())
        if (chat.count > most) {
            most = chat.count;
            biggest = chat.id;
        }
    timer.restart();
    state.selectChat(biggest); // read on a worker
    if (!waitFor([&page, &state] { return !state.readingMessages() && page.thread() != nullptr; }))
        return 1;
    page.grab(); // the thread drawn
    const double bigSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("decrypted_s=%.3f open_s=%.3f big_chat_s=%.3f big_chat_messages=%lld chats=%lld\n", decryptedSeconds,
                openSeconds, bigSeconds, static_cast<long long>(state.messages().size()),
                static_cast<long long>(state.chats().size()));
    page.close();
    Pc::WhatsApp::cleanupDecryptedWhatsApp();
    return 0;
}
