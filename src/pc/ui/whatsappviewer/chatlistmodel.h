#pragma once
// The WhatsApp viewer's chat list: a model over the shown chats and a delegate that draws
// each row (badge, name, date of the last message, message count) without a widget per
// chat, so that thousands of chats stay light. Names are painted as plain text.
#include "pc/whatsapp/wachat.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace Pc::Ui {

class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ChatRole = Qt::UserRole + 1, SelectedRole };
    using QAbstractListModel::QAbstractListModel;

    void setChats(QList<WhatsApp::WaChat> chats);
    void setSelected(std::optional<qint64> chatId);
    const QList<WhatsApp::WaChat>& chats() const { return m_chats; }
    // The row of a chat, or -1.
    int rowOf(qint64 chatId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<WhatsApp::WaChat> m_chats;
    std::optional<qint64> m_selected;
};

class ChatListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 62;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace Pc::Ui

Q_DECLARE_METATYPE(Pc::WhatsApp::WaChat)
