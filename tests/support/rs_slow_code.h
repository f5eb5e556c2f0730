// The slow-code oracle moved to slow_code.h; this name stays until the
// decoder tests include that one.
#pragma once

#include "support/slow_code.h"
