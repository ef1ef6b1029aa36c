// probe, info and cat: what a file holds, without writing any file.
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

struct Examination {
    std::string path;
    std::string problem;  // not empty: the file couldn't be examined
    QdxContainerInfo info{};
    qdx::ContainerVerdict verdict;
};

// Fills in what the file holds: 0, or a codec result saying why it couldn't.
using Examiner = int32_t (*)(const char *name, QdxContainerInfo *info);

// Reads no more than the file's first bytes.
int32_t ProbeOnly(const char *name, QdxContainerInfo *info) {
    return ProbeContainerEx(name, info) == QDX_ERR_SOURCE ? QDX_ERR_SOURCE : 0;
}

Examination Examine(const InputFile &input, Examiner examiner) {
    Examination e;
    try {
        e.path = input.path;
        e.problem = input.problem;
        if (!e.problem.empty()) return e;
        const int32_t result = examiner(input.path.c_str(), &e.info);
        if (result != 0)
            e.problem = qdx::CodecFailureText(input.path, result);
        else
            e.verdict = qdx::JudgeContainer(e.info);
    } catch (const std::bad_alloc &) {
        e.problem = OutOfMemory;
    }
    return e;
}

// Examines every input on the workers and hands each to `report` in order.
// Returns the exit status.
int ExamineAll(const Options &options, const std::vector<InputFile> &inputs, Examiner examiner,
               const std::function<void(const Examination &)> &report) {
    std::vector<Examination> results(inputs.size());
    bool failed = false;
    RunInOrder(
        inputs.size(), options.workers, [&](std::size_t i) { results[i] = Examine(inputs[i], examiner); },
        [&](std::size_t i) {
            if (results[i].problem.empty()) {
                report(results[i]);
                return;
            }
            failed = true;
            PrintProblem(inputs[i].path, results[i].problem);
        });
    if (std::fflush(stdout) != 0) {
        PrintMessage("can't write to standard output");
        return 1;
    }
    return failed ? 1 : 0;
}

void PrintProbe(const Examination &e) {
    const QdxContainerInfo &info = e.info;
    const char *path = e.path.c_str();
    if (info.probe > 0)
        std::printf("%s: container, data at offset %lld\n", path, static_cast<long long>(info.stream_offset));
    else if (info.has_magic)
        std::printf("%s: plain (starts like a container, but has no data marker)\n", path);
    else
        std::printf("%s: plain\n", path);
}

std::string Bytes(int64_t count) {
    return GroupedNumber(count) + (count == 1 ? " byte" : " bytes");
}

std::string HeaderText(const QdxContainerInfo &info) {
    if (!info.has_magic) return "none";
    if (!info.has_expected_size) return "magic, size field cut off";
    return "magic, size field " + Bytes(info.expected_size);
}

std::string StreamText(const QdxContainerInfo &info) {
    if (info.stream_length == 0 && !info.stream_ended)
        return "none at offset " + GroupedNumber(info.stream_offset);
    std::string text = "at offset " + GroupedNumber(info.stream_offset) + ", " + Bytes(info.stream_length);
    if (!info.stream_ended) return text + ", no end";
    return text + (info.adler_ok ? ", ends, check value right" : ", ends, check value wrong or missing");
}

std::string StateText(const qdx::ContainerVerdict &verdict) {
    if (verdict.verdict == QDX_VERDICT_WRAPPED) return "complete; " + verdict.warning;
    if (qdx::IsUsable(verdict)) return "complete";
    if (verdict.verdict == QDX_VERDICT_NOT_CONTAINER) return "not a container";
    return "broken: " + verdict.reason;
}

void PrintInfoText(const Examination &e, bool first) {
    const QdxContainerInfo &info = e.info;
    std::printf("%s%s\n", first ? "" : "\n", e.path.c_str());
    std::printf("  kind:          %s\n", info.probe > 0 ? "container" : "plain");
    std::printf("  file size:     %s\n", Bytes(info.file_size).c_str());
    std::printf("  header:        %s\n", HeaderText(info).c_str());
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
    return "{\"file\": " + JsonString(e.path) + ", \"container\": " + JsonBool(info.probe > 0) +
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

// One file named by the only path: a single JSON object; otherwise an array.
bool SingleFile(const Options &options, const std::vector<InputFile> &inputs) {
    return options.paths.size() == 1 && inputs.size() == 1 && inputs[0].path == options.paths[0];
}

int RunInfoJson(const Options &options, const std::vector<InputFile> &inputs) {
    if (SingleFile(options, inputs))
        return ExamineAll(options, inputs, InspectContainer,
                          [](const Examination &e) { std::printf("%s\n", InfoJson(e).c_str()); });
    bool first = true;
    std::printf("[");
    const int status = ExamineAll(options, inputs, InspectContainer, [&](const Examination &e) {
        std::printf("%s\n  %s", first ? "" : ",", InfoJson(e).c_str());
        first = false;
    });
    std::printf("%s]\n", first ? "" : "\n");
    if (std::fflush(stdout) != 0) return 1;
    return status;
}

// cat's output: held back while small, so that a broken container prints
// nothing; past the limit the bytes go out as they come, and a broken
// container then ends the output early with an error.
class CatOutput {
public:
    static int32_t Take(void *context, const unsigned char *buffer, int32_t count) {
        CatOutput *output = static_cast<CatOutput *>(context);
        try {
            return output->Add(buffer, count) ? 0 : -1;
        } catch (const std::bad_alloc &) {
            output->outOfMemory_ = true;
            return -1;
        }
    }

    // Writes what was held back; false when standard output failed.
    bool Flush() {
        if (!WriteOut(held_.data(), held_.size())) return false;
        held_.clear();
        return std::fflush(stdout) == 0;
    }

    bool failed() const { return failed_; }
    bool outOfMemory() const { return outOfMemory_; }

private:
    static const std::size_t HoldLimit = 16 << 20;

    bool Add(const unsigned char *buffer, int32_t count) {
        if (!streaming_ && held_.size() + static_cast<std::size_t>(count) <= HoldLimit) {
            held_.insert(held_.end(), buffer, buffer + count);
            return true;
        }
        streaming_ = true;
        if (!WriteOut(held_.data(), held_.size())) return false;
        held_.clear();
        return WriteOut(buffer, count);
    }

    bool WriteOut(const unsigned char *bytes, std::size_t count) {
        if (count > 0 && std::fwrite(bytes, 1, count, stdout) != count) failed_ = true;
        return !failed_;
    }

    std::vector<unsigned char> held_;
    bool streaming_ = false;
    bool failed_ = false;
    bool outOfMemory_ = false;
};

}  // namespace

int RunProbe(const Options &options) {
    return ExamineAll(options, CollectInputs(options.paths, options.recursive), ProbeOnly, PrintProbe);
}

int RunInfo(const Options &options) {
    const std::vector<InputFile> inputs = CollectInputs(options.paths, options.recursive);
    if (options.json) return RunInfoJson(options, inputs);
    bool first = true;
    return ExamineAll(options, inputs, InspectContainer, [&](const Examination &e) {
        PrintInfoText(e, first);
        first = false;
    });
}

int RunCat(const Options &options) {
    InputFile input = CollectInputs(options.paths, false).front();
    std::error_code ignored;
    if (std::filesystem::is_directory(input.path, ignored)) input.problem = "is a folder";
    if (!input.problem.empty()) {
        PrintProblem(input.path, input.problem);
        return 1;
    }
    CatOutput output;
    QdxContainerInfo info;
    const int32_t result = UnpackContainer(input.path.c_str(), nullptr, CatOutput::Take, &output, &info);
    if (output.failed()) {
        PrintMessage("can't write to standard output");
        return 1;
    }
    if (output.outOfMemory()) {
        PrintProblem(input.path, OutOfMemory);
        return 1;
    }
    const qdx::ContainerVerdict verdict = qdx::JudgeContainer(info);
    const std::string problem = result != 0 ? qdx::CodecFailureText(input.path, result) : verdict.reason;
    if (!problem.empty()) {
        PrintProblem(input.path, problem);
        return 1;
    }
    if (!output.Flush()) {
        PrintMessage("can't write to standard output");
        return 1;
    }
    if (!verdict.warning.empty()) PrintProblem(input.path, verdict.warning);
    return 0;
}

}  // namespace qdxtool
