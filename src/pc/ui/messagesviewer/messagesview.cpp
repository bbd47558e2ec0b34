/*
 * Shows what MessagesViewerState holds and passes the user's choices on to it. The setters forward
 * phones and backup root to the state, while showCopies(), showCopy() and showFiltered() bring its
 * list of copies, its open copy and its filtered lists into the widgets. showFiltered() fills the
 * models first, then has showThread() and showBody() choose the conversation and the page from
 * them and the state. The chosen conversation and the date range are kept in the state, so a
 * redraw can find them again.
 */
#include "pc/ui/messagesviewer/messagesview.h"

#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/messagesviewer/recordlistmodel.h"

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace Pc::Messages;

namespace Pc::Ui {

namespace {

QList<WhatsApp::WaMessage> toThread(const QList<Sms>& sms)
{
    QList<WhatsApp::WaMessage> out;
    out.reserve(sms.size());
    qint64 id = 0;
    for (const Sms& s : sms) {
        WhatsApp::WaMessage m;
        // Ids are positions counted from 1, so an SMS can get another id when the list changes.
        m.id = ++id;
        m.fromMe = s.outgoing;
        m.date = s.date;
        m.text = s.body;
        out.append(m);
    }
    return out;
}

QString dayText(const QDate& day)
{
    // Relies on fmtChatDate() putting the day in its first ten characters; a change of that format
    // changes the date button's text.
    return fmtChatDate(day.startOfDay()).left(10);
}

} // namespace

void MessagesView::updateBackupButton()
{
    m_backupButton->setText(m_inputs.backupRunning ? Core::tr(u"Interrompi il backup"_s)
                                                   : Core::tr(u"Avvia ora il backup"_s));
    m_backupButton->setProperty("kind", m_inputs.backupRunning ? u"outlined"_s : u"filled"_s);
    // A style sheet rule that selects on a property is not applied again when the property
    // changes; unpolish and polish force it.
    m_backupButton->style()->unpolish(m_backupButton);
    m_backupButton->style()->polish(m_backupButton);
}

void MessagesView::setBackupRunning(bool running)
{
    if (running == m_inputs.backupRunning)
        return;
    m_inputs.backupRunning = running;
    updateBackupButton();
}

void MessagesView::setNotice(const std::optional<QString>& notice)
{
    m_notice->setText(notice.value_or(QString()));
    // Visibility follows whether there is a value, so an empty text that is present still shows
    // the label.
    m_notice->setVisible(notice.has_value());
}

void MessagesView::setTab(int tab)
{
    // Values outside the tabs go to the nearest one: -1 becomes 0 and 5 becomes 2.
    m_tabs->setCurrentIndex(std::clamp(tab, 0, 2));
}

int MessagesView::tab() const
{
    return m_tabs->currentIndex();
}

void MessagesView::setPhones(const QStringList& phones)
{
    // The count is compared too, so a box not yet filled gets its names even when the state
    // already holds the same ones.
    if (phones == m_state.phones() && m_phoneChoice->count() == phones.size())
        return;
    m_state.setPhones(phones);
    m_phoneChoice->clear();
    m_phoneChoice->addItems(phones);
    m_phoneChoice->setVisible(phones.size() >= 2);
    // Refilling moves the box's current index, so the state's choice is put back last.
    m_phoneChoice->setCurrentIndex(m_state.phoneIndex());
}

void MessagesView::setBackupRoot(const QString& root)
{
    m_state.setBackupRoot(root);
}

void MessagesView::reloadCopies()
{
    m_state.reloadCopies();
}

void MessagesView::showCopies()
{
    const QStringList& copies = m_state.copies();
    m_copyChoice->clear();
    for (const QString& copy : copies)
        m_copyChoice->addItem(versionLabel(copy));
    m_copyChoice->setVisible(!copies.isEmpty());
    // indexOf() gives -1 when the open copy is not listed, which leaves the box without a
    // selection.
    m_copyChoice->setCurrentIndex(int(copies.indexOf(m_state.openCopy())));
}

void MessagesView::showCopy()
{
    m_error->setText(m_state.copy().error.value_or(QString()));
    updateTabLabels();
    updateSourceChoice();
}

void MessagesView::showFiltered(const Screens::MessagesLists& f)
{
    m_conversations->setRecords(f.conversations);
    m_calls->setRecords(f.calls);
    m_contacts->setRecords(f.contacts);
    // Page 1 stands for an empty list, page 0 for the rows.
    m_smsStack->setCurrentIndex(f.conversations.isEmpty() ? 1 : 0);
    m_callStack->setCurrentIndex(f.calls.isEmpty() ? 1 : 0);
    m_contactStack->setCurrentIndex(f.contacts.isEmpty() ? 1 : 0);
    m_contactCount->setText(QString::number(f.contacts.size()) + u" contatti"_s);
    showThread();
    showBody();
    // Another read or filter run may already be under way; settled() then waits for a later call
    // that finds the state idle.
    if (!busy())
        emit settled();
}

// Matches the thread pane to the list: the chosen conversation if it is listed, else the first
// row, else no thread at all. The fallback does not overwrite the choice in the state.
void MessagesView::showThread()
{
    const auto& conversations = m_conversations->records();
    qsizetype row = -1;
    if (const auto& chosen = m_state.chosenConversation()) {
        for (qsizetype i = 0; i < conversations.size() && row < 0; ++i)
            if (conversations.at(i).key == *chosen)
                row = i;
    }
    if (row < 0 && !conversations.isEmpty())
        row = 0;
    if (row < 0) {
        delete m_thread;
        m_thread = nullptr;
        m_threadKey.clear();
        return;
    }
    const Conversation& c = conversations.at(row);
    // Tells the selection change made here apart from one made by the user. The signal is sent
    // during setCurrentIndex(), so the flag can drop right after it.
    m_followingChoice = true;
    m_conversationList->setCurrentIndex(m_conversations->index(int(row)));
    m_followingChoice = false;
    // The same conversation gets new messages in the existing widget; only another key costs a
    // rebuild.
    if (m_thread && c.key == m_threadKey) {
        m_thread->setMessages(toThread(c.sms));
        return;
    }
    delete m_thread;
    m_thread = new ChatThread(toThread(c.sms), false,
                              [](const WhatsApp::WaMessage&) { return std::optional<QString>(); });
    m_threadKey = c.key;
    m_threadBox->addWidget(m_thread);
}

void MessagesView::chooseConversation(int row)
{
    // The row can be -1 when the list has no current item, and at() needs a valid one.
    if (row < 0 || row >= m_conversations->rowCount())
        return;
    m_state.chooseConversation(m_conversations->at(row).key);
    showThread();
}

void MessagesView::chooseRange()
{
    const auto answer = m_askRange(this, m_state.range());
    if (!answer)
        return;
    // Three answers are told apart: nothing means cancelled and returned above, all dates becomes
    // no range, anything else is the new range.
    setRange(isAllDates(*answer) ? std::nullopt : answer);
    m_state.applyFilters();
}

void MessagesView::setRange(const std::optional<DateRange>& range)
{
    m_dateButton->setText(range ? dayText(range->start) + u" – "_s + dayText(range->end) : Core::tr(u"Tutte le date"_s));
    m_clearRange->setVisible(range.has_value());
    m_state.setRange(range);
}

void MessagesView::saveVcf()
{
    if (!m_state.copy().vcf)
        return;
    const QString proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(Core::tr(u"Rubrica {a}.vcf"_s,
                                                    Core::Transfer::safeFolderName(m_state.currentPhone())));
    // The phone's name goes through safeFolderName() above because it becomes part of the proposed
    // file name.
    const QString target = m_askSavePath(this, Core::tr(u"Salva la rubrica"_s), proposed);
    if (target.isEmpty())
        return;
    const auto error = m_state.saveVcf(target);
    if (m_inputs.showMessage)
        m_inputs.showMessage(error ? Core::tr(u"Non riesco a salvare la rubrica: {a}"_s, *error)
                                   : Core::tr(u"Rubrica salvata."_s));
}

// The order sets the priority: loading hides the error or lists of the copy before it, and an
// error wins over the lists.
void MessagesView::showBody()
{
    if (m_state.loading())
        m_body->setCurrentIndex(Loading);
    else if (m_state.copy().error)
        m_body->setCurrentIndex(Error);
    else if (!m_state.copies().isEmpty())
        m_body->setCurrentIndex(Lists);
    else
        m_body->setCurrentIndex(NoCopies);
}

void MessagesView::updateTabLabels()
{
    const Messages::MessagesCopy& copy = m_state.copy();
    // These totals count the whole copy, unlike the contact count in showFiltered(), which follows
    // the filters.
    m_tabs->setTabText(SmsTab, Core::tr(u"Messaggi ({a})"_s, QString::number(copy.sms.size())));
    m_tabs->setTabText(CallsTab, Core::tr(u"Chiamate ({a})"_s, QString::number(copy.calls.size())));
    m_tabs->setTabText(ContactsTab, Core::tr(u"Rubrica ({a})"_s, QString::number(copy.contacts.size())));
}

void MessagesView::updateSourceChoice()
{
    m_sourceChoice->clear();
    m_sourceChoice->addItem(Core::tr(u"Tutti i contatti"_s));
    m_sourceChoice->addItems(contactSources(m_state.copy().contacts));
    // Each copy shown starts again from all contacts, at index 0; the sources follow from index 1.
    m_sourceChoice->setCurrentIndex(0);
    m_saveVcf->setVisible(m_state.copy().vcf.has_value());
}

bool MessagesView::searchReady() const
{
    return m_state.searchReady();
}

bool MessagesView::busy() const
{
    return m_state.busy();
}

} // namespace Pc::Ui
