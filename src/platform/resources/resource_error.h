#pragma once
// Inside the Resource Manager: sets what ResError() answers.
#include "platform/core/types.h"

namespace resmgr {
void set_error(OSErr err);
}
