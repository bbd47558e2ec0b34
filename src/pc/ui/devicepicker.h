#pragma once
// Chooses which paired phone is edited: nothing with fewer than two phones, else the label
// and a drop-down showing the selected phone (the first when the selected one is gone).
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace Pc::Ui {

class DevicePicker : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString id;
        QString name;
    };
    DevicePicker(const QString& label, const QList<Entry>& entries, const std::optional<QString>& selected,
                 std::function<void(const QString&)> choose, QWidget* parent = nullptr);
    QComboBox* combo() const { return m_combo; }

private:
    QComboBox* m_combo = nullptr;
};

} // namespace Pc::Ui
