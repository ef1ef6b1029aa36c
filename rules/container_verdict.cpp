/*
 * Turns the codec's QdxContainerInfo into a ContainerVerdict. A usable verdict gets at most a
 * warning, and an unusable one gets a reason in words. Reason dispatches on the verdict, and the
 * cut-short and damaged cases are refined by whether the header was read, whether the stream
 * reached its end and how many stream bytes it had. Every number in a message goes through
 * GroupedNumber.
 */
#include "container_verdict.h"

#include "files.h"

namespace qdx {

namespace {

std::string NoCompressedData(const QdxContainerInfo &info) {
    // An offset at or past the file's size means the file ends before any stream begins. Otherwise
    // the offset shows where data was expected.
    if (info.stream_offset >= info.file_size) return "no compressed data";
    return "no compressed data at offset " + GroupedNumber(info.stream_offset);
}

std::string CutShortReason(const QdxContainerInfo &info) {
    // Magic without the size field means the file stops inside the header, so the file size is the
    // count shown.
    if (info.has_magic && !info.has_expected_size)
        return "header cut short after " + GroupedNumber(info.file_size) + " bytes";
    // A stream that reached its end yet is cut short lacks only its trailing check value.
    if (info.stream_ended) return "check value missing (stream cut short)";
    if (info.stream_length == 0) return NoCompressedData(info);
    return "stream cut short after " + GroupedNumber(info.stream_length) + " bytes";
}

std::string DamagedReason(const QdxContainerInfo &info) {
    if (info.stream_ended) return "check value wrong (data damaged)";
    if (info.stream_length == 0) return NoCompressedData(info);
    return "stream damaged after " + GroupedNumber(info.stream_length) + " bytes";
}

std::string Reason(const QdxContainerInfo &info) {
    switch (info.verdict) {
    case QDX_VERDICT_NOT_CONTAINER: return "not a container";
    case QDX_VERDICT_CUT_SHORT: return CutShortReason(info);
    case QDX_VERDICT_DAMAGED: return DamagedReason(info);
    case QDX_VERDICT_SIZE_DISAGREES:
        return "header says " + GroupedNumber(info.expected_size) + " bytes, the data holds " +
               GroupedNumber(info.decoded_size);
    case QDX_VERDICT_STOPPED: return "reading stopped";
    default: return "not examined";
    }
}

}  // namespace

ContainerVerdict JudgeContainer(const QdxContainerInfo &info) {
    ContainerVerdict judged;
    judged.verdict = static_cast<QdxVerdict>(info.verdict);
    // A reason is built only for unusable verdicts. Complete and empty verdicts keep both texts
    // empty, and wrapped ones keep the reason empty.
    if (judged.verdict == QDX_VERDICT_WRAPPED)
        judged.warning = SizeFieldWarning(info.decoded_size);
    else if (!IsUsable(judged))
        judged.reason = Reason(info);
    return judged;
}

bool IsUsable(const ContainerVerdict &verdict) {
    return verdict.verdict == QDX_VERDICT_COMPLETE || verdict.verdict == QDX_VERDICT_WRAPPED ||
           verdict.verdict == QDX_VERDICT_EMPTY;
}

std::string SizeFieldWarning(int64_t size) {
    // The size's remainder modulo QDX_SIZE_FIELD_RANGE is what the header holds, and that
    // remainder is shown beside the true size.
    if (size < QDX_SIZE_FIELD_RANGE) return "";
    return "warning: " + GroupedNumber(size) +
           " bytes; the header's size field holds only the low 16 bits (" +
           GroupedNumber(size % QDX_SIZE_FIELD_RANGE) + ")";
}

const char *StateName(QdxVerdict verdict) {
    // Empty data counts as complete. Every verdict not listed, such as damaged or cut short, reads
    // as broken.
    switch (verdict) {
    case QDX_VERDICT_COMPLETE:
    case QDX_VERDICT_EMPTY: return "complete";
    case QDX_VERDICT_WRAPPED: return "size_field_wrapped";
    case QDX_VERDICT_NOT_CONTAINER: return "not_container";
    default: return "broken";
    }
}

std::string GroupedNumber(int64_t value) {
    const bool negative = value < 0;
    // The magnitude is negated in unsigned arithmetic, so even the most negative int64 has one
    // without overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    int count = 0;
    do {
        // Digits are prepended, and a comma goes in before every third one. For 1234567 this gives
        // "567", then ",567", "4,567" and finally "1,234,567". The do-while makes 0 print as "0".
        if (count > 0 && count % 3 == 0) digits.insert(digits.begin(), ',');
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
        ++count;
    } while (magnitude > 0);
    return negative ? "-" + digits : digits;
}

std::string CodecFailureText(const std::string &source, int32_t result) {
    return result == QDX_ERR_SOURCE ? SourceProblem(source) : ResultText(result);
}

}  // namespace qdx
