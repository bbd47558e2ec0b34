#pragma once
// A send or submit action of a form that answers at once with the given failure (or none).
#include <QCoroTask>
#include <QString>

#include <optional>

namespace UiTest {

inline QCoro::Task<std::optional<QString>> cannedAnswer(std::optional<QString> failure)
{
    co_return failure;
}

} // namespace UiTest
