#pragma once
// The area that takes files dragged from the desktop: 150 high, a rounded border in the
// primary colour that thickens (and a tinted background) while files are over it, animated.
#include <QFrame>
#include <QStringList>

class QLabel;
class QVariantAnimation;

namespace Pc::Ui {

class DropZone : public QFrame {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 150;
    explicit DropZone(QWidget* parent = nullptr);
    // The full paths of dropped local items, in the order given.
    static QStringList localPaths(const QList<QUrl>& urls);

signals:
    void dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragOver(bool over);
    void paint(double over); // 0 normal .. 1 files over it

    QLabel* m_text;
    QVariantAnimation* m_animation;
    bool m_dragOver = false;
};

} // namespace Pc::Ui
