/*
 * Asks once whether the program should start at log-on and passes the answer on. offerAutostart()
 * opens the box and returns at once; the handler of its finished signal hands the choice to the
 * controller's phones and then to the caller's function.
 */
#include "pc/ui/autostartoffer.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"
#include "platform/os/systemname.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

QString autostartLabel()
{
    if (Platform::runsOnWindows())
        return Core::tr(u"Avvia Vellmora+ insieme a Windows"_s);
    return Core::tr(u"Avvia Vellmora+ insieme a {a}"_s, Platform::systemName());
}

QWidget* offerAutostart(HomeController& controller, std::function<void(bool)> apply, QWidget* parent)
{
    // Null means no question was opened: the settings are not loaded yet, or the user has already
    // been asked.
    if (!controller.settings() || controller.settings()->autostartOffered)
        return nullptr;
    auto* box = new QMessageBox(
        QMessageBox::Question, u"Vellmora+"_s,
        Core::tr(
            u"Vuoi che Vellmora+ parta da solo ogni volta che accedi al computer? Resta vicino all'orologio, pronto a ricevere i backup dei telefoni. Puoi cambiarlo quando vuoi in Impostazioni, Avvio."_s),
        QMessageBox::NoButton, parent);
    box->setObjectName(u"autostartOffer"_s);
    // The box deletes itself when closed, so callers must not keep the returned pointer beyond
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(autostartLabel(), QMessageBox::YesRole);
    box->addButton(Core::tr(u"Non ora"_s), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    QPointer<HomeController> owner(&controller);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, owner, apply = std::move(apply)] {
        // Anything but the yes button counts as a no, including closing the box.
        const bool on = box->clickedButton() == yes;
        // The controller may be gone by the time the user answers; then the answer is dropped and
        // apply is not called.
        if (!owner || !owner->settings())
            return;
        Core::runDetached(owner->phones().setAutostart(on), u"Avvio automatico"_s);
        if (apply)
            apply(on);
    });
    box->open();
    return box;
}

} // namespace Pc::Ui
