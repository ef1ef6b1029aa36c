/*
 * Turns names and messages into output text. JsonString and IsUtf8 step through the text by UTF-8
 * sequence length, and a zero length counts as one stray byte. The error lines carry the tool's
 * name.
 */
#include "text.h"

#include <cstdio>

#include "utf8.h"

namespace qdxtool {

const char OutOfMemory[] = "out of memory";

namespace {

// The length of the UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(const std::string &text, std::size_t i) {
    // Only the bytes from i to the end are offered, so a sequence cut off by the end of the text
    // counts as stray.
    return qdx::Utf8SequenceLength(reinterpret_cast<const unsigned char *>(text.data()) + i, text.size() - i);
}

}  // namespace

std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            char escaped[8];
            // The literal writes two backslashes, which JSON reads as one. A lone byte 0xE9 thus
            // appears as \\xE9 in the JSON text.
            std::snprintf(escaped, sizeof escaped, "\\\\x%02X", c);
            out += escaped;
            ++i;
            continue;
        }
        // A multi-byte character is copied as it is.
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out + "\"";
}

bool IsUtf8(const std::string &text) {
    // An empty string counts as UTF-8.
    for (std::size_t i = 0, length; i < text.size(); i += length)
        if ((length = Utf8SequenceLength(text, i)) == 0) return false;
    return true;
}

std::string HexBytes(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // For example, 0xE9 gives 'e' from its high half and '9' from its low half.
        hex += digits[value >> 4];
        hex += digits[value & 0xF];
    }
    return hex;
}

void PrintProblem(const std::string &file, const std::string &reason) {
    // Without this flush, buffered standard output could appear after the error line.
    std::fflush(stdout);
    std::fprintf(stderr, "qdxtool: %s: %s\n", file.c_str(), reason.c_str());
}

void PrintMessage(const std::string &message) {
    std::fprintf(stderr, "qdxtool: %s\n", message.c_str());
}

}  // namespace qdxtool
