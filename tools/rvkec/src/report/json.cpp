// SPDX-License-Identifier: MIT
// The JSON writer of report/json.h.
#include "report/json.h"

#include <cstdio>

namespace rvkec::tool {
namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
size_t utf8Length(std::string_view s, size_t i)
{
    // Read as unsigned, since a plain char may be negative for bytes from 0x80 on and would fail
    // the range comparisons.
    const auto at = [&](size_t j) { return static_cast<unsigned char>(s[j]); };
    const unsigned char c = at(i);
    size_t len = 0;
    uint32_t min = 0, cp = 0;
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and F5 on would pass U+10FFFF, so neither is
    // accepted as a lead byte. E2 82 AC starts with cp 2, becomes 0x82, then 0x20AC, and returns
    // 3.
    if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000, cp = c & 0x07;
    else return 0;
    // Must come before the loop, which reads up to s[i + len - 1].
    if (i + len > s.size()) return 0;
    for (size_t j = 1; j < len; ++j) {
        if ((at(i + j) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + j) & 0x3F);
    }
    // Catches what the lead byte alone does not: E0 80 80 decodes to 0, below the minimum of 0x800
    // for three bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

std::string jsonString(std::string_view s)
{
    std::string q = "\"";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            switch (c) {
            case '\n': q += "\\n"; break;
            case '\t': q += "\\t"; break;
            case '\r': q += "\\r"; break;
            default:
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                q += buf;
            }
            ++i;
        } else if (const size_t len = utf8Length(s, i); len > 0) {
            q.append(s.substr(i, len));
            i += len;
        } else {
            // Only one byte is skipped, so reading resumes at the very next one. E2 82 followed by
            // "A" gives two replacement characters and then the "A".
            q += "\\ufffd";
            ++i;
        }
    }
    return q + '"';
}

// Called before anything is written. A value right after its key takes no comma; otherwise the
// innermost open container decides, and its flag is cleared for the next element. At the top level
// there is no flag and no comma.
void JsonWriter::separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject()
{
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

// Needs a matching beginObject(), because pop_back() on an empty stack is undefined. The newline
// is added only when the outermost container closes.
JsonWriter& JsonWriter::endObject()
{
    out_ += '}';
    first_.pop_back();
    if (first_.empty()) out_ += '\n';
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    out_ += ']';
    first_.pop_back();
    if (first_.empty()) out_ += '\n';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    out_ += jsonString(name);
    out_ += ':';
    // Makes the next separate() skip the comma, so each key must be followed by one value, object
    // or array before the next key.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s)
{
    separate();
    out_ += jsonString(s);
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t n)
{
    separate();
    out_ += std::to_string(n);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t n)
{
    separate();
    out_ += std::to_string(n);
    return *this;
}

// A string literal would convert to bool sooner than to string_view; the const char* overload in
// the header keeps literals away from here.
JsonWriter& JsonWriter::value(bool b)
{
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    out_ += "null";
    return *this;
}

} // namespace rvkec::tool
