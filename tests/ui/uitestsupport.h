#pragma once
// Helpers of the screen tests: the texts a person sees, widgets found by their text, and
// screenshots written to $VELLMORA_SCREENSHOT_DIR when it is set.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <chrono>
#include <functional>

namespace UiTest {

// For waits on real work (a controller starting, a folder walk) on a loaded machine.
inline constexpr auto DEADLINE = std::chrono::seconds(60);

inline bool reallyVisible(const QWidget* w)
{
    return w->isVisible() && !w->visibleRegion().isEmpty();
}

// Texts of the visible labels and buttons under `root` (and of the top-level dialogs).
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    auto collect = [&texts](const QWidget* top) {
        QList<const QWidget*> all{top};
        for (const QWidget* w : top->findChildren<const QWidget*>())
            all.append(w);
        for (const QWidget* w : all) {
            if (!w->isVisible())
                continue;
            if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
                texts.append(l->text());
            else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
                texts.append(b->text());
        }
    };
    collect(root);
    return texts;
}

template <typename T = QAbstractButton>
T* findByText(const QWidget* root, const QString& text)
{
    for (T* w : root->findChildren<T*>()) {
        if (w->isVisible() && w->text() == text)
            return w;
    }
    return nullptr;
}

inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The first visible widget of that type under root.
template <typename T>
T* findVisible(const QWidget* root)
{
    for (T* w : root->findChildren<T*>()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

// The first visible widget of that type under root that matches.
template <typename T>
T* findVisibleWhere(const QWidget* root, const std::function<bool(const T*)>& match)
{
    for (T* w : root->findChildren<T*>()) {
        if (w->isVisible() && match(w))
            return w;
    }
    return nullptr;
}

// Renders the widget to an image; saves it when VELLMORA_SCREENSHOT_DIR is set.
inline QImage shoot(QWidget* w, const QString& name)
{
    settle();
    const QImage image = w->grab().toImage();
    const QString dir = qEnvironmentVariable("VELLMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + u'/' + name + QStringLiteral(".png"));
    }
    return image;
}

} // namespace UiTest
