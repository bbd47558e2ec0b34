/*
 * Offers the automatic choice and the available languages as radio buttons. A click on one goes
 * through choose, which saves the choice and then accepts the dialog, so there is no separate
 * confirmation. Callers can rely on the accepted signal coming after the save.
 */
#include "pc/ui/languagedialog.h"

#include "core/translations.h"
#include "pc/ui/widgets.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

LanguageDialog::LanguageDialog(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(10);
    m_title = label({}, "heading");
    v->addWidget(m_title);
    // Empty means automatic; otherwise it holds the code of the language picked by the user.
    const auto chosen = Core::Language::instance().chosen();
    auto* automatic = new QRadioButton;
    automatic->setChecked(!chosen);
    // clicked reacts to the user alone, so marking the current choice with setChecked saves
    // nothing.
    connect(automatic, &QRadioButton::clicked, this, [this] { choose(std::nullopt); });
    m_options.append(automatic);
    v->addWidget(automatic);
    for (const auto& language : Core::offeredLanguages()) {
        auto* option = new QRadioButton(language.name);
        option->setChecked(chosen && *chosen == language.code);
        const QString code = language.code;
        connect(option, &QRadioButton::clicked, this, [this, code] { choose(code); });
        m_options.append(option);
        v->addWidget(option);
    }
    connect(&Core::Language::instance(), &Core::Language::changed, this, &LanguageDialog::retranslate);
    retranslate();
    setMinimumWidth(360);
}

void LanguageDialog::choose(const std::optional<QString>& code)
{
    Core::saveLanguage(code);
    accept();
}

void LanguageDialog::retranslate()
{
    setWindowTitle(Core::tr(u"Lingua"_s));
    m_title->setText(Core::tr(u"Lingua"_s));
    // Only the automatic entry is translated; the others keep the names they were created with. It
    // must therefore stay first in the list.
    m_options.first()->setText(Core::tr(u"Automatica (come il sistema)"_s));
}

} // namespace Pc::Ui
