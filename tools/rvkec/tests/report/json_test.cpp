// SPDX-License-Identifier: MIT
// The JSON writer: string escaping of arbitrary bytes (what a file name may
// hold) and the commas between members and elements of nested values.
#include "report/json.h"

#include <gtest/gtest.h>

namespace rvkec::tool {
namespace {

TEST(JsonString, EscapesWhatJsonNeedsAndReplacesInvalidUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain.bin", R"("plain.bin")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\t\r\x01\x1f\x7f", R"("\n\t\r\u0001\u001f\u007f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""}, // kept as is
        {"\xff", R"("\ufffd")"},                                  // never a UTF-8 byte
        {"\x80x", R"("\ufffdx")"},                                // a continuation byte alone
        {"\xc0\x80", R"("\ufffd\ufffd")"},                        // an overlong NUL
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},              // a surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},    // past U+10FFFF
        {"\xe2\x82", R"("\ufffd\ufffd")"},                        // cut short at the end
        {"\xe2\x82x", R"("\ufffd\ufffdx")"},                      // cut short before a character
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(jsonString(in), want) << in;
}

TEST(JsonWriter, NestedValuesGetTheirCommasAndTheDocumentANewline)
{
    JsonWriter w;
    w.beginObject();
    w.key("schema").value(1);
    w.key("empty").beginArray().endArray();
    w.key("ranges").beginArray();
    w.beginArray().value(uint64_t{0}).value(uint64_t{18446744073709551615u}).endArray();
    w.beginArray().value(int64_t{-5}).value(true).endArray();
    w.endArray();
    w.key("none").null();
    w.key("inner").beginObject().key("s").value("x").key("f").value(false).endObject();
    w.endObject();
    EXPECT_EQ(w.text(), "{\"schema\":1,\"empty\":[],\"ranges\":[[0,18446744073709551615],[-5,true]],\"none\":null,"
                        "\"inner\":{\"s\":\"x\",\"f\":false}}\n");
}

} // namespace
} // namespace rvkec::tool
