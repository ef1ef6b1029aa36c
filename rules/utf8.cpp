/*
 * Checks one UTF-8 sequence from its lead byte, narrowing the allowed range of the second byte
 * where the standard requires it.
 */
#include "utf8.h"

namespace qdx {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t Utf8SequenceLength(const unsigned char *bytes, std::size_t available) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs A0 or above (no overlong form), ED at most 9F (no surrogate), F0 at least 90
        // and F4 at most 8F (nothing above U+10FFFF).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    // Lead bytes 80 to C1 and F5 to FF leave length 0 and are refused.
    if (length == 0 || available < length || bytes[1] < low || bytes[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!IsContinuation(bytes[i])) return 0;
    return length;
}

}  // namespace qdx
