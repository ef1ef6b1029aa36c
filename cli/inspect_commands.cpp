// probe, info and test: what a file holds, without writing any file.
#include "commands.h"
#include "container_verdict.h"
#include "file_ops.h"
#include "inputs.h"
#include "ordered_runner.h"
#include "qdx_unit.h"
#include "text.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace qdxtool {

namespace {

// One file's outcome. A worker fills it, and the calling thread reads it when its turn to report
// comes.
struct Examination {
    std::string path;
    std::string problem;  // not empty: the file couldn't be examined
    // Zeroed, so an entry that was never examined holds no stale values.
    QdxContainerInfo info{};
    qdx::ContainerVerdict verdict;
};

// Fills in what the file holds: 0, or a codec result saying why it couldn't.
using Examiner = int32_t (*)(const char *name, QdxContainerInfo *info);

// Reads no more than the file's first bytes.
int32_t ProbeOnly(const char *name, QdxContainerInfo *info) {
    // Only a source failure stops the file. Any other result leaves info as ProbeContainerEx
    // filled it, for PrintProbe to tell container from plain.
    return ProbeContainerEx(name, info) == QDX_ERR_SOURCE ? QDX_ERR_SOURCE : 0;
}

Examination Examine(const InputFile &input, Examiner examiner) {
    Examination e;
    // Building these strings can run out of memory. The failure then stays with this file instead
    // of ending the run.
    try {
        e.path = input.path;
        e.problem = input.problem;
        // A path that CollectInputs already found unusable is reported without being opened.
        if (!e.problem.empty()) return e;
        const int32_t result = examiner(input.path.c_str(), &e.info);
        // The verdict is judged only for a file that was fully examined, so a failed file keeps
        // the default verdict.
        if (result != 0)
            e.problem = qdx::CodecFailureText(input.path, result);
        else
            e.verdict = qdx::JudgeContainer(e.info);
    } catch (const std::bad_alloc &) {
        // OutOfMemory fits without a new allocation, so this assignment can't throw in turn.
        e.problem = OutOfMemory;
    }
    return e;
}

// Examines every input on the workers and hands each to `report` in order;
// report says whether the file passed. Returns the exit status.
int ExamineAll(const Options &options, const std::vector<InputFile> &inputs, Examiner examiner,
               const std::function<bool(const Examination &)> &report) {
    // One slot per input, sized before any worker starts, so each worker writes only its own entry
    // and needs no lock.
    std::vector<Examination> results(inputs.size());
    bool failed = false;
    RunInOrder(
        inputs.size(), options.workers,
        [&](std::size_t i) {
            // Skipped inputs are never examined, and their slots stay default.
            if (inputs[i].skipped.empty()) results[i] = Examine(inputs[i], examiner);
        },
        [&](std::size_t i) {
            // A skipped file gets its line on standard error but doesn't make the exit status 1.
            if (!inputs[i].skipped.empty()) {
                PrintProblem(inputs[i].path, inputs[i].skipped);
                return;
            }
            if (results[i].problem.empty()) {
                // A file that report rejects marks the run failed, and the remaining files are
                // still reported.
                if (!report(results[i])) failed = true;
                return;
            }
            failed = true;
            PrintProblem(inputs[i].path, results[i].problem);
        });
    // A write error from the printf calls shows up only here, for example a full disk or a closed
    // pipe. It fails the run even when every file passed.
    if (std::fflush(stdout) != 0) {
        PrintMessage("can't write to standard output");
        return 1;
    }
    return failed ? 1 : 0;
}

bool PrintProbe(const Examination &e) {
    const QdxContainerInfo &info = e.info;
    const char *path = e.path.c_str();
    // Any examined file passes, whatever it holds.
    if (info.probe > 0)
        std::printf("%s: container, data at offset %lld\n", path, static_cast<long long>(info.stream_offset));
    else if (info.has_magic)
        std::printf("%s: plain (starts like a container, but has no data marker)\n", path);
    else
        std::printf("%s: plain\n", path);
    return true;
}

std::string Bytes(int64_t count) {
    // One gives "1 byte"; zero and any other count take "bytes".
    return GroupedNumber(count) + (count == 1 ? " byte" : " bytes");
}

std::string HeaderText(const QdxContainerInfo &info) {
    if (!info.has_magic) return "none";
    if (!info.has_expected_size) return "magic, size field cut off";
    return "magic, size field " + Bytes(info.expected_size);
}

std::string StreamText(const QdxContainerInfo &info) {
    // No stream bytes and no end means no stream was found at that offset.
    if (info.stream_length == 0 && !info.stream_ended)
        return "none at offset " + GroupedNumber(info.stream_offset);
    std::string text = "at offset " + GroupedNumber(info.stream_offset) + ", " + Bytes(info.stream_length);
    if (!info.stream_ended) return text + ", no end";
    return text + (info.adler_ok ? ", ends, check value right" : ", ends, check value wrong or missing");
}

std::string StateText(const qdx::ContainerVerdict &verdict) {
    // Checked before IsUsable so that a wrapped container's warning is shown.
    if (verdict.verdict == QDX_VERDICT_WRAPPED) return "complete; " + verdict.warning;
    if (qdx::IsUsable(verdict)) return "complete";
    if (verdict.verdict == QDX_VERDICT_NOT_CONTAINER) return "not a container";
    return "broken: " + verdict.reason;
}

void PrintInfoText(const Examination &e, bool first) {
    const QdxContainerInfo &info = e.info;
    // A blank line separates one file's block from the next, but none precedes the first.
    std::printf("%s%s\n", first ? "" : "\n", e.path.c_str());
    std::printf("  kind:          %s\n", info.probe > 0 ? "container" : "plain");
    std::printf("  file size:     %s\n", Bytes(info.file_size).c_str());
    std::printf("  header:        %s\n", HeaderText(info).c_str());
    // The stream, decoded size and trailer lines appear only for containers.
    if (info.probe > 0) {
        std::printf("  stream:        %s\n", StreamText(info).c_str());
        std::printf("  decoded size:  %s\n", Bytes(info.decoded_size).c_str());
        if (info.stream_ended)
            std::printf("  trailer:       %s\n", info.has_trailer ? "DE F3" : "none after the stream");
    }
    std::printf("  state:         %s\n", StateText(e.verdict).c_str());
}

const char *JsonBool(int32_t value) {
    return value ? "true" : "false";
}

std::string JsonTextOrNull(const std::string &text) {
    return text.empty() ? "null" : JsonString(text);
}

std::string InfoJson(const Examination &e) {
    const QdxContainerInfo &info = e.info;
    const std::string sizeField = info.has_expected_size ? std::to_string(info.expected_size) : "null";
    // JsonString writes a stray byte as \xHH, just as it writes a literal backslash followed by x
    // and two hex digits. For a name that isn't UTF-8, file_bytes gives its exact bytes in hex.
    const std::string nameBytes = IsUtf8(e.path) ? "null" : "\"" + HexBytes(e.path) + "\"";
    // The problem and warning fields are null when the verdict has no text for them.
    return "{\"file\": " + JsonString(e.path) + ", \"file_bytes\": " + nameBytes +
           ", \"container\": " + JsonBool(info.probe > 0) +
           ", \"intact\": " + JsonBool(qdx::IsUsable(e.verdict)) +
           ", \"probe\": " + std::to_string(info.probe) + ", \"magic\": " + JsonBool(info.has_magic) +
           ", \"size_field\": " + sizeField + ", \"file_size\": " + std::to_string(info.file_size) +
           ", \"stream_offset\": " + std::to_string(info.stream_offset) +
           ", \"stream_length\": " + std::to_string(info.stream_length) +
           ", \"stream_ended\": " + JsonBool(info.stream_ended) +
           ", \"check_value_ok\": " + JsonBool(info.adler_ok) +
           ", \"decoded_size\": " + std::to_string(info.decoded_size) +
           ", \"trailer\": " + JsonBool(info.has_trailer) + ", \"state\": \"" +
           qdx::StateName(e.verdict.verdict) + "\", \"problem\": " + JsonTextOrNull(e.verdict.reason) +
           ", \"warning\": " + JsonTextOrNull(e.verdict.warning) + "}";
}

// Always an array, however many files: scripts read one shape.
int RunInfoJson(const Options &options, const std::vector<InputFile> &inputs) {
    bool first = true;
    // The bracket opens before any file is examined, and the entries follow as each is reported.
    // Files with a problem go to standard error and are left out of the array.
    std::printf("[");
    const int status = ExamineAll(options, inputs, InspectContainer, [&](const Examination &e) {
        // A comma precedes every entry but the first. With no entries the output is "[]".
        std::printf("%s\n  %s", first ? "" : ",", InfoJson(e).c_str());
        first = false;
        return true;
    });
    std::printf("%s]\n", first ? "" : "\n");
    // ExamineAll's flush came before the closing bracket, so the bracket needs its own check.
    if (std::fflush(stdout) != 0) return 1;
    return status;
}

// test: silent for a usable container, one line for any other file.
bool ReportTest(const Examination &e) {
    // A passing file prints nothing, so the output lists only the files that fail.
    if (qdx::IsUsable(e.verdict)) return true;
    PrintProblem(e.path, e.verdict.reason);
    return false;
}

}  // namespace

int RunProbe(const Options &options) {
    // ProbeOnly reads just the file's first bytes, where InspectContainer examines the whole
    // container.
    return ExamineAll(options, CollectInputs(options.paths, options.recursive), ProbeOnly, PrintProbe);
}

int RunInfo(const Options &options) {
    const std::vector<InputFile> inputs = CollectInputs(options.paths, options.recursive);
    // JSON goes its own way, because it needs an opening bracket before the first file and a
    // closing one after the last.
    if (options.json) return RunInfoJson(options, inputs);
    // Shared with the report so that only the first block omits its separating blank line.
    bool first = true;
    return ExamineAll(options, inputs, InspectContainer, [&](const Examination &e) {
        PrintInfoText(e, first);
        first = false;
        return true;
    });
}

int RunTest(const Options &options) {
    return ExamineAll(options, CollectInputs(options.paths, options.recursive), InspectContainer, ReportTest);
}

}  // namespace qdxtool
