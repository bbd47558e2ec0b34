#pragma once
// The duplicate groups as cards, one per row of a DupGroupModel, painted by a delegate:
// the size, then each file's path, the kept copy with a green tick and the others marked
// as copies. As tall as its content, without scroll bars of its own: the page scrolls.
#include <QListView>

namespace Pc::Ui {

class DupGroupList : public QListView {
    Q_OBJECT
public:
    explicit DupGroupList(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;

    // Geometry of one card's lines, shared by painting and the tests' clicks.
    static constexpr int PADDING = 16;
    static constexpr int HEADER_HEIGHT = 26;
    static constexpr int LINE_HEIGHT = 26;
    static constexpr int GAP = 12;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeight();
};

} // namespace Pc::Ui
