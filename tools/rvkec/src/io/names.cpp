// SPDX-License-Identifier: MIT
// Names quoted for printing, as ls quotes them: a name that prints as itself
// is left alone, any other is given as $'...' with its bytes escaped.
#include "io/names.h"

#include <cstdint>

namespace rvkec::tool {
namespace {

// The length of the UTF-8 character at text[i] when it is a valid one that
// prints (U+00A0 on, not a surrogate, shortest form); 0 otherwise.
size_t printableCharacter(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    // The sequence's length from its lead byte, and the lead's bits.
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return 0;
    uint32_t code = lead & (0x7Fu >> length);
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0xA0) return 0; // the C1 controls (a terminal may act on them)
    return length;
}

} // namespace

std::string printableName(std::string_view name)
{
    bool plain = true;
    for (size_t i = 0; i < name.size() && plain;) {
        const size_t n = printableCharacter(name, i);
        plain = n != 0;
        i += n;
    }
    if (plain) return std::string(name);
    std::string quoted = "$'";
    for (size_t i = 0; i < name.size();) {
        if (const size_t n = printableCharacter(name, i); n != 0) {
            if (name[i] == '\\' || name[i] == '\'') quoted += '\\';
            quoted.append(name.substr(i, n));
            i += n;
            continue;
        }
        const auto b = static_cast<uint8_t>(name[i++]);
        switch (b) {
        case '\a': quoted += "\\a"; break;
        case '\b': quoted += "\\b"; break;
        case '\t': quoted += "\\t"; break;
        case '\n': quoted += "\\n"; break;
        case '\v': quoted += "\\v"; break;
        case '\f': quoted += "\\f"; break;
        case '\r': quoted += "\\r"; break;
        case 0x1B: quoted += "\\e"; break;
        default:
            quoted += '\\';
            quoted += static_cast<char>('0' + (b >> 6));
            quoted += static_cast<char>('0' + ((b >> 3) & 7));
            quoted += static_cast<char>('0' + (b & 7));
        }
    }
    return quoted + "'";
}

std::string withoutControls(std::string_view text)
{
    std::string clean(text);
    for (char& c : clean)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
    return clean;
}

} // namespace rvkec::tool
