#pragma once
// A send or submit action of a form that answers at once with the given failure (or none).
#include <QCoroTask>
#include <QString>

#include <optional>

namespace UiTest {

template <typename Failure>
QCoro::Task<std::optional<Failure>> cannedAnswer(std::optional<Failure> failure)
{
    co_return failure;
}

} // namespace UiTest
