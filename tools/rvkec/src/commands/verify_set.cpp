// SPDX-License-Identifier: MIT
// rvkec verify SET.rvk [PATH...]: each file and folder of a set against its
// recovery data, and the set as a whole; nothing written.
#include <cstdio>

#include "commands/common.h"
#include "commands/json_report.h"
#include "commands/set_commands.h"
#include "commands/set_report.h"
#include "common/errors.h"
#include "sets/examine.h"

namespace rvkec::tool {

// Settles which folder a set's names are relative to and checks the set there. Verify and repair
// both take their base from setBase, so they look for the same files. The check examines the set
// with no scratch output, then derives the verdict, exit status and report from that one
// examination.
std::string setBase(const std::string& recovery, const std::string& base)
{
    if (!base.empty()) return base;
    const size_t slash = recovery.rfind('/');
    // "s.rvk" gives ".", "sets/s.rvk" gives "sets"; "/s.rvk" needs its own case, as the part
    // before its slash is empty.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : recovery.substr(0, slash);
}

int verifySet(const DecodeArgs& a, Input& recovery, const format2::Located& where)
{
    const std::string basePath = setBase(a.input, a.base);
    const sets::BaseFolder base(basePath);
    const sets::Examination x = sets::examineSet(recovery, where, {&base, a.input, a.roots}, nullptr,
                                                 engineOptions(a.threads, "rvkec: verifying " + recovery.name(), 0, a.decoder));
    // Tested before the verdict, because results read from files in two different states describe
    // neither.
    if (x.data && x.data->changedSinceOpened())
        throw ToolError(recovery.name() + ": a file of the set changed while it was read");
    const Verdict v = verdictOf(x);
    const int status = verifyStatus(v);
    emitReport(a.json, a.quiet, stdout,
               formatSetReport(recovery.name(), basePath, x, Written::NotApplicable, false) +
                   reportLine("set result", std::string(verdictName(v))),
               [&] { return jsonSetReport("verify", status, v, documentName(a.input, recovery.name()), basePath, x, {}); });
    return status;
}

} // namespace rvkec::tool
