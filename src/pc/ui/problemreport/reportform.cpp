/*
 * Collects a description and hands it to the submit function given by the owner, then shows how
 * that went. A click runs prepare(), which sets m_preparing, m_lastFailure and m_succeeded around
 * the awaited submission. showState() turns those three members into what is enabled and visible,
 * so a change to them takes effect on screen only after it is called.
 */
#include "pc/ui/problemreport/reportform.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/report/problemreport.h"
#include "pc/ui/opennote.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int MIN_LINES = 4;
constexpr int MAX_LINES = 10;

} // namespace

ReportForm::ReportForm(Submit submit, const QString& introduction, const QString& buttonLabel,
                       const QString& successHint, QWidget* parent)
    : QFrame(parent), m_submit(std::move(submit))
{
    QVBoxLayout* v = dressAsCard(this);
    v->addWidget(label(introduction));
    m_field = new QPlainTextEdit;
    m_field->setPlaceholderText(Core::tr(
        u"Cosa stavi facendo e cosa è successo? Per esempio: \"il backup si ferma al 40% con il messaggio…\""_s));
    // Tab moves on to the next control instead of typing a tab character.
    m_field->setTabChangesFocus(true);
    // The field grows between 4 and 10 text lines of the current font. With a line spacing of 16
    // and a frame width of 1, `frame` is 14, the minimum 4 × 16 + 14 = 78 and the maximum 174.
    const int line = m_field->fontMetrics().lineSpacing();
    const int frame = 2 * m_field->frameWidth() + 12;
    m_field->setMinimumHeight(MIN_LINES * line + frame);
    m_field->setMaximumHeight(MAX_LINES * line + frame);
    v->addWidget(m_field);

    auto* row = new QHBoxLayout;
    m_button = button(buttonLabel, "filled", u"mail"_s);
    connect(m_button, &QPushButton::clicked, this, [this] { Core::runDetached(prepare(), u"Segnalazione"_s); });
    row->addWidget(m_button);
    m_spinner = smallSpinner();
    row->addWidget(m_spinner);
    row->addStretch(1);
    v->addLayout(row);

    m_failure = label(QString());
    m_failure->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    v->addWidget(m_failure);
    m_openFolder = button(Core::tr(u"Apri la cartella del file"_s), "outlined", u"folder_open"_s);
    m_openFolder->setObjectName(u"openReportFolder"_s);
    // Tests the failure again before using it, then opens the folder that holds the report file,
    // not the file itself.
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_lastFailure && !m_lastFailure->readyFile.isEmpty())
            openOrSay(m_openFolder, QFileInfo(m_lastFailure->readyFile).absolutePath());
    });
    v->addWidget(m_openFolder, 0, Qt::AlignLeft);
    m_success = new QWidget;
    auto* success = new QVBoxLayout(m_success);
    success->setContentsMargins(0, 0, 0, 0);
    auto* thanks = label(Core::tr(u"Controlla l'email che si è aperta e premi Invia. Grazie!"_s));
    thanks->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(Theme::green().name()));
    success->addWidget(thanks);
    success->addWidget(label(successHint, "muted"));
    v->addWidget(m_success);
    v->addWidget(label(
        Core::tr(
            u"Nella segnalazione c'è il registro di Vellmora+: date, nomi delle cartelle e dei file copiati, errori. Non ci sono le tue foto, i messaggi o le chat. Puoi leggerlo prima di inviarlo."_s),
        "small"));
    v->addStretch(1);
    // Has to come last, since it touches widgets created throughout the constructor. It hides the
    // spinner, failure, folder button and success lines.
    showState();
}

void ReportForm::showState()
{
    m_button->setEnabled(!m_preparing);
    m_spinner->setVisible(m_preparing);
    m_failure->setText(m_lastFailure ? m_lastFailure->text : QString());
    m_failure->setVisible(m_lastFailure.has_value());
    m_openFolder->setVisible(m_lastFailure && !m_lastFailure->readyFile.isEmpty());
    m_success->setVisible(m_succeeded);
}

QCoro::Task<> ReportForm::prepare()
{
    // A second call during a running submission ends here, so two reports are never prepared at
    // once from one form.
    if (m_preparing)
        co_return;
    m_preparing = true;
    // The previous outcome is cleared before the wait, so an old error or thank-you isn't shown
    // beside the spinner.
    m_lastFailure.reset();
    m_succeeded = false;
    showState();
    // The form can be deleted while the submission is awaited, for example when its page is
    // rebuilt; members may be touched again only after this pointer is tested.
    QPointer<ReportForm> self(this);
    const std::optional<Report::ReportProblem> failure = co_await m_submit(
        Report::describedOrUnwritten(m_field->toPlainText()));
    if (!self)
        co_return;
    m_preparing = false;
    m_lastFailure = failure;
    // No returned problem means success, so the failure and success lines never show together.
    m_succeeded = !failure;
    showState();
}

} // namespace Pc::Ui
