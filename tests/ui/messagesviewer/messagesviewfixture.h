#pragma once
// A phone's copies in a temporary backup folder and a messages view over them, with a
// bounded wait for the view's readers and filters.
#include "core/jsonutil.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "pc/messages/messagesexport.h"
#include "pc/ui/messagesviewer/messagesview.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitestsupport.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Failures print lists as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace MessagesViewSupport {

// Waits, up to the tests' deadline, until the view reads and filters nothing more.
inline bool waitSettled(Pc::Ui::MessagesView& view)
{
    if (view.busy()) {
        QEventLoop loop;
        QObject::connect(&view, &Pc::Ui::MessagesView::settled, &loop, &QEventLoop::quit);
        QTimer::singleShot(UiTest::DEADLINE, &loop, &QEventLoop::quit);
        loop.exec();
    }
    UiTest::settle();
    return !view.busy();
}

inline void search(Pc::Ui::MessagesView& view, const QString& text)
{
    view.findChild<QLineEdit*>(QStringLiteral("search"))->setText(text);
    EXPECT_TRUE(waitSettled(view));
}

// The rows of a list as the display role gives them, or nothing when the list is hidden.
inline QStringList rows(const Pc::Ui::MessagesView& view, const char* list)
{
    UiTest::settle();
    const auto* l = view.findChild<QListView*>(QString::fromLatin1(list));
    QStringList out;
    if (!l || !l->isVisible())
        return out;
    for (int i = 0; i < l->model()->rowCount(); ++i)
        out.append(l->model()->index(i, 0).data().toString());
    return out;
}

} // namespace MessagesViewSupport

class MessagesViewFixture : public ::testing::Test {
protected:
    static constexpr char PHONE[] = "Pixel 8";

    MessagesViewFixture() { Core::setLanguage(QStringLiteral("it")); }

    // Milliseconds since 1970 of a local time in March 2025.
    static qint64 march(int day, int hour = 12, int minute = 0)
    {
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute)).toMSecsSinceEpoch();
    }

    // files: name -> content, written into the copy folder `stamp` of `phone`.
    QString writeCopy(const QString& stamp, const std::map<QString, QByteArray>& files,
                      const QString& phone = QString::fromLatin1(PHONE))
    {
        const QString folder = QDir(root.path())
                                   .filePath(Core::Transfer::safeFolderName(phone) + u'/'
                                             + QString::fromUtf8(Pc::Messages::COPIES_FOLDER) + u'/' + stamp);
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : files)
            TestSupport::writeFile(QDir(folder).filePath(name), bytes);
        return folder;
    }

    static QByteArray json(const Core::Json& value) { return Core::dumpJson(value); }

    std::unique_ptr<Pc::Ui::MessagesView> makeView(QStringList phones = {QString::fromLatin1(PHONE)})
    {
        Pc::Ui::MessagesView::Inputs inputs;
        inputs.backupRoot = root.path();
        inputs.phones = std::move(phones);
        inputs.startBackup = [this] { ++starts; };
        inputs.stopBackup = [this] { ++stops; };
        inputs.showMessage = [this](const QString& m) { messages.append(m); };
        auto view = std::make_unique<Pc::Ui::MessagesView>(std::move(inputs));
        view->resize(1000, 700);
        view->show();
        EXPECT_TRUE(waitSettled(*view));
        return view;
    }

    static bool waitSettled(Pc::Ui::MessagesView& view) { return MessagesViewSupport::waitSettled(view); }
    static void search(Pc::Ui::MessagesView& view, const QString& text) { MessagesViewSupport::search(view, text); }
    static QStringList rows(const Pc::Ui::MessagesView& view, const char* list)
    {
        return MessagesViewSupport::rows(view, list);
    }

    QTemporaryDir root;
    int starts = 0;
    int stops = 0;
    QStringList messages;
};
