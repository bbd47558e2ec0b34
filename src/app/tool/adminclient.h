#pragma once
// The tool's side of the command-line administration (pc/admin/adminrequest.h): a request
// answered by the running PC, or applied to the settings file of a stopped one.
#include "core/jsonutil.h"

#include <QCoro/QCoroTask>

namespace App::Tool {

// The answer of the request ({"command": ..., ...}) without its "ok". Throws ToolError
// with the PC's message when it refused the request or did not answer in time.
QCoro::Task<Core::Json> adminRequest(Core::Json request);

} // namespace App::Tool
