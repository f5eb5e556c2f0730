// SPDX-License-Identifier: MIT
// A small writer of JSON text: objects, arrays, strings, numbers, booleans
// and null, with commas and escaping done here so that every document the
// tool prints is well formed. A string's bytes are taken as UTF-8: valid
// sequences pass through, control characters, '"' and '\' are escaped, and
// each byte that is not part of a valid sequence (a file name is any bytes
// but '/' and NUL) becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rvkec::tool {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the object being written.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(uint64_t n);
    JsonWriter& value(int64_t n);
    JsonWriter& value(int n) { return value(static_cast<int64_t>(n)); }
    JsonWriter& value(bool b);
    JsonWriter& null();
    // The document so far, one line with a newline at its end once the
    // outermost value is closed.
    const std::string& text() const { return out_; }

private:
    void separate(); // a comma before every member or element but the first
    std::string out_;
    std::vector<bool> first_; // per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

// `s` as a JSON string literal, quotes included.
std::string jsonString(std::string_view s);

} // namespace rvkec::tool
