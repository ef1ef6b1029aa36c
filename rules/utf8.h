// Well-formed UTF-8, byte by byte: what the window and qdxtool need to keep a
// name's bytes that aren't UTF-8 as they are.
#ifndef QDX_UTF8_H
#define QDX_UTF8_H

#include <cstddef>

namespace qdx {

// The length of the well-formed UTF-8 sequence at bytes[0] (of `available`),
// or 0: no overlong forms, no surrogates, nothing above U+10FFFF, nothing
// cut short.
std::size_t Utf8SequenceLength(const unsigned char *bytes, std::size_t available);

}  // namespace qdx

#endif
