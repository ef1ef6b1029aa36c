// Whether a container's data can be trusted, judged from what
// InspectContainer found: complete, complete but too large for its size
// field, or not usable (and why, in words).
#ifndef QDXTOOL_CONTAINER_VERDICT_H
#define QDXTOOL_CONTAINER_VERDICT_H

#include "qdx_unit.h"

#include <string>

namespace qdxtool {

enum class ContainerState {
    Complete,          // the data decodes whole and matches its header
    SizeFieldWrapped,  // complete, but 64 KiB or more: the header holds only the low 16 bits
    NotContainer,      // no data start marker
    Broken,            // cut short, damaged, or at odds with its header
};

struct ContainerVerdict {
    ContainerState state = ContainerState::Broken;
    std::string reason;   // NotContainer, Broken: why the data can't be used
    std::string warning;  // SizeFieldWrapped: what a person should know
};

ContainerVerdict JudgeContainer(const QdxContainerInfo &info);

// Sizes from here on don't fit the header: it holds only their low 16 bits.
const int64_t SizeFieldRange = 65536;

// The note for an output of `size` bytes, SizeFieldRange or more, whose header
// can hold only the low 16 bits of it.
std::string SizeFieldWarning(int64_t size);

// Whether a decompressor result for the container `info` describes reports a
// failure of its own (files, memory), as opposed to the size check that
// JudgeContainer has already weighed.
bool DecompressorFailed(const QdxContainerInfo &info, int32_t result);

// Why a codec call on `source` failed, in words: what the system says about
// a source that can't be read, otherwise the codec's own text for `result`.
std::string CodecFailureText(const std::string &source, int32_t result);

// Whether `path` ends the way the codec closes every container it writes:
// the zlib stream's Adler-32 `adler`, then the trailer.
bool EndsWithCheckValue(const std::string &path, uint32_t adler);

// Complete or SizeFieldWrapped.
bool IsUsable(const ContainerVerdict &verdict);

// "complete", "size_field_wrapped", "not_container", "broken".
const char *StateName(ContainerState state);

}  // namespace qdxtool

#endif
