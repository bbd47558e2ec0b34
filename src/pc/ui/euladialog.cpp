/*
 * Opens at once with a busy bar and fills in the licence text when a worker has read it. The
 * constructor builds the widgets and starts loadText, which waits for readEula, puts the text in
 * place of the bar and emits textLoaded.
 */
#include "pc/ui/euladialog.h"

#include "core/async.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "pc/ui/widgets.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

EulaDialog::EulaDialog(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(640);
    resize(640, 560);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 16);
    m_title = label({}, "heading");
    v->addWidget(m_title);
    m_spinner = new QProgressBar;
    // An empty range turns the bar into a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    v->addWidget(m_spinner);
    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = m_text->font();
    f.setPixelSize(13);
    m_text->setFont(f);
    m_text->hide();
    v->addWidget(m_text, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_close = button({}, "text");
    row->addWidget(m_close);
    v->addLayout(row);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&Core::Language::instance(), &Core::Language::changed, this, &EulaDialog::retranslate);
    retranslate();
    // Started last, because loadText uses the widgets created above.
    Core::runDetached(loadText(), u"Lettura dell'accordo di licenza"_s);
}

QCoro::Task<> EulaDialog::loadText()
{
    // The dialog may be closed, and so deleted, while the worker reads. The pointer then becomes
    // null, and the check after the wait stops the coroutine before it touches a destroyed member.
    QPointer<EulaDialog> self(this);
    QCoro::Task<QString> reading = Core::onWorker(&EulaDialog::readEula);
    const QString text = co_await std::move(reading);
    if (!self)
        co_return;
    m_text->setPlainText(text);
    // Line height 1.4.
    QTextBlockFormat format;
    format.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(m_text->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    m_spinner->hide();
    m_text->show();
    emit textLoaded();
}

QString EulaDialog::readEula()
{
    QFile file(u":/eula.txt"_s);
    // A failed open gives an empty string; loadText treats it like any other text, so the bar
    // still disappears and textLoaded is still emitted.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Empty until loadText has filled the field, so callers wait for textLoaded.
QString EulaDialog::text() const
{
    return m_text->toPlainText();
}

void EulaDialog::retranslate()
{
    setWindowTitle(Core::tr(u"Contratto di licenza (EULA)"_s));
    m_title->setText(Core::tr(u"Contratto di licenza (EULA)"_s));
    m_close->setText(Core::tr(u"Chiudi"_s));
}

} // namespace Pc::Ui
