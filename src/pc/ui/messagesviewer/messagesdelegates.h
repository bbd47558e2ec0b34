#pragma once
// Painters of the rows of the three lists. Every text comes from the phone and is drawn as
// plain text; nothing is ever read as markup.
#include <QStyledItemDelegate>

namespace Pc::Ui {

// A row of fixed height: background by state, then the row's own content.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const final;

protected:
    // text: the part of the row right of the badge or icon.
    virtual void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                          const QRect& badge, const QRect& text) const = 0;

private:
    int m_height;
};

// A conversation: letter badge, name or address, first message, number of messages.
class ConversationDelegate : public RowDelegate {
public:
    explicit ConversationDelegate(QObject* parent) : RowDelegate(64, parent) {}

protected:
    void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& badge,
                  const QRect& text) const override;
};

// A call: kind icon in its colour, name and number, kind and length, date on the right.
class CallDelegate : public RowDelegate {
public:
    explicit CallDelegate(QObject* parent) : RowDelegate(60, parent) {}

protected:
    void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& badge,
                  const QRect& text) const override;
};

// A contact: letter badge, name, numbers and e-mails, and the apps it comes from.
class ContactDelegate : public RowDelegate {
public:
    explicit ContactDelegate(QObject* parent) : RowDelegate(78, parent) {}

protected:
    void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& badge,
                  const QRect& text) const override;
};

} // namespace Pc::Ui
