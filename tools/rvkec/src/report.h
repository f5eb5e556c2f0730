// The text of the decode and verify reports.
#pragma once

#include <string>

#include "engine.h"

namespace rvkec::tool {

enum class Written { Nothing, Intact, WithDamage, NotApplicable };

// Several lines, each ending in a newline. `name` is the container's name.
std::string formatReport(const std::string& name, const DecodeReport& r, Written written);

// "RS(255,223), field x^8 + x^4 + x^3 + x^2 + 1, first root 2, depth 64"
std::string describeParams(const Params& p);

} // namespace rvkec::tool
