/*
 * Keeps at most one QTranslator installed for the chosen language: the constructor connects to the
 * change signal and then calls follow() itself, so the start and later changes take the same path.
 */
#include "pc/ui/qttranslations.h"

#include "core/log.h"
#include "core/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

QtTranslations::QtTranslations(QObject* parent) : QObject(parent)
{
    connect(&Core::Language::instance(), &Core::Language::changed, this, &QtTranslations::follow);
    follow(Core::currentLanguage());
}

QtTranslations::~QtTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

void QtTranslations::follow(const QString& code)
{
    if (code == m_loaded)
        return;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    // Cleared before the exits below, so after a failed load the name stays empty and a later call
    // with the same code tries the file again.
    m_loaded.clear();
    if (code == u"en"_s)
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(u"qtbase_"_s + code, folder)) {
        Core::Log::i(u"Traduzioni di Qt per \"%1\" non trovate in %2"_s.arg(code, folder));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    // The application does not own an installed translator, so this object must keep it alive
    // until it is removed.
    m_translator = std::move(translator);
    m_loaded = code;
}

} // namespace Pc::Ui
