// What the codec's verdict on a container means for people: whether its data
// can be used, and if not why, in words; a note when it is usable with a
// caveat. The window and qdxtool say the same words.
#ifndef QDX_CONTAINER_VERDICT_H
#define QDX_CONTAINER_VERDICT_H

#include "qdx_unit.h"

#include <string>

namespace qdx {

struct ContainerVerdict {
    QdxVerdict verdict = QDX_VERDICT_NONE;
    std::string reason;   // not usable: why the data can't be used
    std::string warning;  // usable, but 64 KiB or more: what a person should know
};

ContainerVerdict JudgeContainer(const QdxContainerInfo &info);

// Complete, wrapped (complete, 64 KiB or more) or empty.
bool IsUsable(const ContainerVerdict &verdict);

// The note for an output of `size` bytes whose header can hold only the low
// 16 bits of it; empty when the size fits.
std::string SizeFieldWarning(int64_t size);

// "complete", "size_field_wrapped", "not_container", "broken".
const char *StateName(QdxVerdict verdict);

// Why a codec call on `source` failed, in words: what the system says about
// a source that can't be read, otherwise the codec's own text for `result`.
std::string CodecFailureText(const std::string &source, int32_t result);

// 1234567 -> "1,234,567".
std::string GroupedNumber(int64_t value);

}  // namespace qdx

#endif
