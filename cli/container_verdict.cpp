/*
 * Turns what was learned about a file into a ContainerVerdict: the probe result, the header size
 * fields and how far its zlib stream decoded. The verdict is a state plus either a reason the file
 * is unusable or a warning. JudgeContainer picks one of two judges by whether the header's size
 * fields were read. Both judges pass unfinished streams and bad check values to shared helpers,
 * which word the reason by whether the stream ran to the file's end. The remaining functions read
 * decompressor results and check a file's last six bytes.
 */
#include "container_verdict.h"

#include "file_ops.h"
#include "text.h"

#include <cstdio>
#include <memory>

namespace qdxtool {

namespace {

// The two bytes a container ends with, checked after its check value.
const unsigned char ContainerTrailer[2] = {0xDE, 0xF3};
const long CheckValueAndTrailer = 6;
const int32_t SizeMismatchStep = 10000;  // the decompressor's size mismatch results are multiples of it
// What an empty container holds after its header: nothing, or the 2-byte trailer.
const int64_t EmptyContainerTail = 2;

ContainerVerdict Usable(ContainerState state, std::string warning = {}) {
    return {state, {}, std::move(warning)};
}

ContainerVerdict Unusable(ContainerState state, std::string reason) {
    return {state, std::move(reason), {}};
}

// True when the stream reaches the file's last byte, so nothing, not even a check value, follows
// it. Offset 9, length 100 and size 109 give true.
bool StreamReachesFileEnd(const QdxContainerInfo &info) {
    return info.stream_offset + info.stream_length >= info.file_size;
}

// The stream did not end: cut off with the file, or undecodable before it.
ContainerVerdict Unfinished(const QdxContainerInfo &info) {
    if (info.stream_length == 0) {
        if (info.stream_offset >= info.file_size)
            return Unusable(ContainerState::Broken, "no compressed data");
        return Unusable(ContainerState::Broken,
                        "no compressed data at offset " + GroupedNumber(info.stream_offset));
    }
    const std::string length = GroupedNumber(info.stream_length);
    if (StreamReachesFileEnd(info))
        return Unusable(ContainerState::Broken, "stream cut short after " + length + " bytes");
    return Unusable(ContainerState::Broken, "stream damaged after " + length + " bytes");
}

ContainerVerdict ChecksumProblem(const QdxContainerInfo &info) {
    if (StreamReachesFileEnd(info))
        return Unusable(ContainerState::Broken, "check value missing or wrong (stream cut short or damaged)");
    return Unusable(ContainerState::Broken, "check value wrong (data damaged)");
}

// A header of 12 34 00 and the size fields: the decoded length must agree.
ContainerVerdict JudgeWithHeader(const QdxContainerInfo &info) {
    const int64_t tail = info.file_size - info.stream_offset;
    const bool noStream = info.stream_length == 0 && !info.stream_ended;
    // An empty container is whole when there is no stream, the size field is 0, and after the
    // header there is either nothing or only the trailer.
    if (noStream && info.expected_size == 0 && (tail == 0 || tail == EmptyContainerTail))
        return Usable(ContainerState::Complete);
    if (!info.stream_ended) return Unfinished(info);
    if (!info.adler_ok) return ChecksumProblem(info);
    if (info.decoded_size == info.expected_size) return Usable(ContainerState::Complete);
    // A size of SizeFieldRange or more cannot fit the field. It is accepted with a warning when
    // the field holds the remainder, as with decoded SizeFieldRange + 5 and expected 5.
    if (info.decoded_size >= SizeFieldRange && info.decoded_size % SizeFieldRange == info.expected_size)
        return Usable(ContainerState::SizeFieldWrapped, SizeFieldWarning(info.decoded_size));
    return Unusable(ContainerState::Broken, "header says " + GroupedNumber(info.expected_size) +
                                                " bytes, the data holds " + GroupedNumber(info.decoded_size));
}

// No size fields: only the stream itself tells whether it is whole.
ContainerVerdict JudgeWithoutHeader(const QdxContainerInfo &info) {
    // Magic bytes without size fields mean the file ends inside the header.
    if (info.has_magic)
        return Unusable(ContainerState::Broken,
                        "header cut short after " + GroupedNumber(info.file_size) + " bytes");
    if (!info.stream_ended) return Unfinished(info);
    if (!info.adler_ok) return ChecksumProblem(info);
    // Unlike the header path, where size 0 is complete, an empty result here counts as broken.
    if (info.decoded_size == 0) return Unusable(ContainerState::Broken, "the stream holds no data");
    return Usable(ContainerState::Complete);
}

}  // namespace

ContainerVerdict JudgeContainer(const QdxContainerInfo &info) {
    if (info.probe < 1) return Unusable(ContainerState::NotContainer, "not a container");
    return info.has_expected_size ? JudgeWithHeader(info) : JudgeWithoutHeader(info);
}

std::string SizeFieldWarning(int64_t size) {
    return "warning: " + GroupedNumber(size) +
           " bytes; the header's size field holds only the low 16 bits (" +
           GroupedNumber(size % SizeFieldRange) + ")";
}

bool DecompressorFailed(const QdxContainerInfo &info, int32_t result) {
    // With size fields, negative multiples of SizeMismatchStep report a length disagreement, not a
    // failure: -20000 is not a failure, but -3 is. Without size fields, zero also counts as a
    // failure.
    if (info.has_expected_size) return result < 0 && result % SizeMismatchStep != 0;
    return result <= 0;
}

std::string CodecFailureText(const std::string &source, int32_t result) {
    return result == QDX_ERR_SOURCE ? SourceProblem(source) : ResultText(result);
}

bool EndsWithCheckValue(const std::string &path, uint32_t adler) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    // Reads the last six bytes: a big-endian check value, then the trailer. A file shorter than
    // six bytes fails the seek and gives false. The file is closed on every return.
    unsigned char tail[CheckValueAndTrailer];
    if (!file || std::fseek(file.get(), -CheckValueAndTrailer, SEEK_END) != 0 ||
        std::fread(tail, 1, sizeof tail, file.get()) != sizeof tail)
        return false;
    const uint32_t stored = static_cast<uint32_t>(tail[0]) << 24 | static_cast<uint32_t>(tail[1]) << 16 |
                            static_cast<uint32_t>(tail[2]) << 8 | tail[3];
    return stored == adler && tail[4] == ContainerTrailer[0] && tail[5] == ContainerTrailer[1];
}

bool IsUsable(const ContainerVerdict &verdict) {
    return verdict.state == ContainerState::Complete || verdict.state == ContainerState::SizeFieldWrapped;
}

const char *StateName(ContainerState state) {
    switch (state) {
    case ContainerState::Complete: return "complete";
    case ContainerState::SizeFieldWrapped: return "size_field_wrapped";
    case ContainerState::NotContainer: return "not_container";
    case ContainerState::Broken: break;
    }
    // Broken, and any value outside the enumeration, are named "broken".
    return "broken";
}

}  // namespace qdxtool
