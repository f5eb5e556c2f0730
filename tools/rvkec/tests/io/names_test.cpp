// SPDX-License-Identifier: MIT
// Names as printed: left alone when they print as themselves, quoted as
// $'...' when a byte of them would act on the terminal or forge a line.
#include <gtest/gtest.h>

#include "io/names.h"

namespace rvktool {
namespace {

using rvkec::tool::printableName;
using rvkec::tool::withoutControls;

TEST(Names, OnlyNamesThatDoNotPrintAsThemselvesAreQuoted)
{
    struct Case {
        std::string name, shown;
    };
    const std::vector<Case> cases = {
        {"plain.txt", "plain.txt"},
        {"with space and 'quote'", "with space and 'quote'"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},             // UTF-8 prints
        {"a\nb", "$'a\\nb'"},                                                  // a forged line
        {"\x1b]0;title\x07", "$'\\e]0;title\\a'"},                            // retitles a window
        {"tab\there\r", "$'tab\\there\\r'"},
        {"it's\x01", "$'it\\'s\\001'"},                                        // the quote escaped inside
        {"back\\slash\x7f", "$'back\\\\slash\\177'"},
        {"\xc2\x9b" "31m", "$'\\302\\23331m'"},                                // a C1 control (CSI)
        {"bad\xff\xc3", "$'bad\\377\\303'"},                                   // not UTF-8
        {"\xed\xa0\x80", "$'\\355\\240\\200'"},                                // a surrogate
        {"\xc0\xaf", "$'\\300\\257'"},                                         // an overlong form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printableName(c.name), c.shown);
    }
}

TEST(Names, MessagesLoseEveryControlByte)
{
    EXPECT_EQ(withoutControls("x\x1b[2J\ny\x7f" "z\xc3\xa9"), "x?[2J?y?z\xc3\xa9");
}

} // namespace
} // namespace rvktool
