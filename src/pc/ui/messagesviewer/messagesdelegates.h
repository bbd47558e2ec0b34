#pragma once
// Painters of the rows of the three lists. Every text comes from the phone and is drawn as
// plain text; nothing is ever read as markup.
#include <QStyledItemDelegate>

namespace Pc::Ui {

// A conversation: letter badge, name or address, first message, number of messages.
class ConversationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int ROW_HEIGHT = 64;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A call: kind icon in its colour, name and number, kind and length, date on the right.
class CallDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int ROW_HEIGHT = 60;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A contact: letter badge, name, numbers and e-mails, and the apps it comes from.
class ContactDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int ROW_HEIGHT = 78;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace Pc::Ui
