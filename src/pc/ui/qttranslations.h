#pragma once
// Qt's own texts (file and folder dialogs, the right-click menu of text fields, standard
// buttons) in the chosen language: the qtbase translation of the system's Qt installation,
// swapped whenever the language changes. English needs none; a missing file leaves English.
#include <QObject>
#include <QTranslator>

#include <memory>

namespace Pc::Ui {

class QtTranslations : public QObject {
    Q_OBJECT
public:
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;
    // The language whose qtbase file is installed now; empty when none is.
    QString loaded() const { return m_loaded; }

private:
    void follow(const QString& code);

    std::unique_ptr<QTranslator> m_translator;
    QString m_loaded;
};

} // namespace Pc::Ui
