#pragma once
#include "core/errors.h"

namespace Pc::Sqlite {

// A failure reported by the database engine, with its own text.
class SqliteError : public Core::VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

} // namespace Pc::Sqlite
