/*
 * Returns one pool, created on first call and owned here.
 */
#include "core/onworker.h"

namespace Core {

QThreadPool* longJobPool()
{
    static QThreadPool pool;
    return &pool;
}

} // namespace Core
