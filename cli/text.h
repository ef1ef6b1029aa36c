// Text for people and for scripts: grouped numbers, JSON strings, error lines.
#ifndef QDXTOOL_TEXT_H
#define QDXTOOL_TEXT_H

#include <cstdint>
#include <string>

#include "container_verdict.h"

namespace qdxtool {

using qdx::GroupedNumber;

// The reason given for a file that couldn't get the memory it needed; short
// enough for a string to hold without asking for memory.
extern const char OutOfMemory[];

// `text` as a quoted JSON string. A byte that is not part of UTF-8 text
// reads \xHH in the string (a backslash, x and two upper-case hex digits).
std::string JsonString(const std::string &text);

bool IsUtf8(const std::string &text);

// Each byte as two lower-case hex digits: "\xe9a" -> "e961".
std::string HexBytes(const std::string &bytes);

// "qdxtool: FILE: reason" on standard error, after whatever standard output
// holds so far, so that the two read in order when they share a terminal.
void PrintProblem(const std::string &file, const std::string &reason);

// "qdxtool: message" on standard error.
void PrintMessage(const std::string &message);

}  // namespace qdxtool

#endif
