// cat, pack -c and unpack -c: qdxtool as a filter, its output on standard output.
#include "commands.h"
#include "container_verdict.h"
#include "file_ops.h"
#include "files.h"
#include "inputs.h"
#include "interrupt_cleanup.h"
#include "output_files.h"
#include "qdx_unit.h"
#include "system_calls.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace qdxtool {

namespace {

// Descriptors 0 and 1, read and checked directly, below the C stdio layer.
const int StandardInputFd = 0;
const int StandardOutputFd = 1;
const char StandardInput[] = "standard input";
const char CantWrite[] = "can't write to standard output";

// cat's output: held back while small, so that a broken container prints
// nothing; past the limit the bytes go out as they come, and a broken
// container then ends the output early with an error.
class CatOutput {
public:
    // The codec sink: 0 lets the codec go on and −1 stops it. bad_alloc is caught here and turned
    // into −1 plus a flag, so it doesn't leave through the codec and the caller can report it as
    // out of memory.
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
        // Called only once the container has been judged usable, so held bytes reach standard
        // output only for good data.
        if (!WriteOut(held_.data(), held_.size())) return false;
        held_.clear();
        return std::fflush(stdout) == 0;
    }

    bool failed() const { return failed_; }
    bool outOfMemory() const { return outOfMemory_; }

private:
    // 16 << 20 = 16 MiB.
    static const std::size_t HoldLimit = 16 << 20;

    bool Add(const unsigned char *buffer, int32_t count) {
        // Once streaming_ is set, it stays set. Example: with 16 MiB − 10 bytes held, a 20-byte
        // block doesn't fit, so the held bytes are written out, then the block.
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
        // failed_ is sticky: after one failed write, every later WriteOut returns false.
        if (count > 0 && std::fwrite(bytes, 1, count, stdout) != count) failed_ = true;
        return !failed_;
    }

    std::vector<unsigned char> held_;
    bool streaming_ = false;
    bool failed_ = false;
    bool outOfMemory_ = false;
};

// Hands the finished container to standard output.
int32_t WriteContainer(void *failed, const unsigned char *buffer, int32_t count) {
    // The context is the caller's bool, set when a write fails.
    const auto size = static_cast<std::size_t>(count);
    if (std::fwrite(buffer, 1, size, stdout) == size) return 0;
    *static_cast<bool *>(failed) = true;
    return -1;
}

bool IsStandardInput(const Options &options) {
    // No paths, or "-" as the first, means standard input; only the first path is looked at.
    return options.paths.empty() || options.paths[0] == "-";
}

// The one file a filter reads, or a problem already said.
std::optional<std::string> NamedInput(const Options &options) {
    // Only the first path is used, without recursion. For a folder, CollectInputs' hint about -r
    // is replaced below, since filters never walk folders.
    InputFile input = CollectInputs(options.paths, false).front();
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::u8path(input.path), ignored))
        input.problem = "is a folder";
    if (input.problem.empty()) return input.path;
    PrintProblem(input.path, input.problem);
    return std::nullopt;
}

std::string ReadInput(const std::string &path, std::vector<unsigned char> *bytes) {
    // An empty path means standard input.
    if (path.empty()) return ReadAll(StandardInputFd, bytes);
    const int fd = qdx_sys::Open(path.c_str(), O_RDONLY | qdx_sys::CloseOnExec);
    // An open failure is worded by CodecFailureText, which gives the system's reason for an
    // unreadable source.
    if (fd < 0) return qdx::CodecFailureText(path, QDX_ERR_SOURCE);
    const std::string problem = ReadAll(fd, bytes);
    qdx_sys::Close(fd);
    return problem;
}

// Standard input copied to a hidden temporary, since containers are read from
// files; removed on every way out, an interruption too.
class SpooledInput {
public:
    SpooledInput() {
        // TMPDIR is used when it is set and non-empty, otherwise /tmp.
        const char *folder = std::getenv("TMPDIR");
        const std::string stem = std::string(folder && *folder ? folder : "/tmp") + "/.qdxtool-";
        std::error_code failure;
        // Each candidate name is registered for removal before it is created, so an interruption
        // can't leave the file behind.
        CreateRegistered([&] {
            const auto path =
                qdx::CreateFreeFile(stem, ".tmp", qdx::FreeName::Random, qdx::FileAccess::OwnerOnly, &failure,
                                    [this](const std::string &name) {
                                        ForgetOnInterrupt(ticket_);
                                        ticket_ = RemoveOnInterrupt(name);
                                    });
            if (path) path_ = *path;
        });
        if (path_.empty()) problem_ = "can't hold standard input: " + qdx::ErrorText(failure);
    }
    ~SpooledInput() {
        if (!path_.empty()) qdx::RemoveQuietly(path_);
        ForgetOnInterrupt(ticket_);
    }
    SpooledInput(const SpooledInput &) = delete;
    SpooledInput &operator=(const SpooledInput &) = delete;

    // Copies standard input in; "" when done, else the problem in words.
    std::string Fill() {
        // A failure from construction surfaces here, where the caller reports it.
        if (!problem_.empty()) return problem_;
        std::vector<unsigned char> bytes;
        // All of standard input is read into memory first, capped at InputLimit, then written out
        // in one go.
        std::string problem = ReadAll(StandardInputFd, &bytes);
        if (problem.empty() &&
            !qdx::WriteWholeFile(path_, {reinterpret_cast<const char *>(bytes.data()), bytes.size()}))
            problem = "can't hold standard input: " + qdx::ErrorText({errno, std::generic_category()});
        return problem;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::string problem_;
    int ticket_ = -1;
};

// Unpacks `path` to standard output; `name` is what messages call it.
int UnpackToStandardOutput(const std::string &path, const std::string &name) {
    CatOutput output;
    QdxContainerInfo info;
    // The output is judged in a fixed order: a write failure, then a lack of memory, then the
    // codec's result, then the verdict. Only then is the held output flushed, so a broken
    // container of up to 16 MiB prints nothing.
    const int32_t result = UnpackContainer(path.c_str(), nullptr, CatOutput::Take, &output, &info);
    if (output.failed()) {
        PrintMessage(CantWrite);
        return 1;
    }
    if (output.outOfMemory()) {
        PrintProblem(name, OutOfMemory);
        return 1;
    }
    const qdx::ContainerVerdict verdict = qdx::JudgeContainer(info);
    // A codec failure takes precedence over the verdict's reason; both empty means the data can be
    // used.
    const std::string problem = result != 0 ? qdx::CodecFailureText(path, result) : verdict.reason;
    if (!problem.empty()) {
        PrintProblem(name, problem);
        return 1;
    }
    if (!output.Flush()) {
        PrintMessage(CantWrite);
        return 1;
    }
    // The warning comes after the data, once standard output has taken it all.
    if (!verdict.warning.empty()) PrintProblem(name, verdict.warning);
    return 0;
}

int PackToStandardOutput(const Options &options) {
    // A container is never sent to a terminal unless -f is given.
    if (qdx_sys::IsTerminal(StandardOutputFd) && !options.force) {
        PrintMessage("a container is not written to a terminal (use -f to force)");
        return 1;
    }
    const bool fromInput = IsStandardInput(options);
    // An empty path tells ReadInput to read standard input, which messages call "standard input".
    std::string path, name = StandardInput;
    if (!fromInput) {
        const auto named = NamedInput(options);
        if (!named) return 1;
        path = name = *named;
    }
    std::vector<unsigned char> bytes;
    const std::string problem = ReadInput(path, &bytes);
    if (!problem.empty()) {
        PrintProblem(name, problem);
        return 1;
    }
    bool failed = false;
    const int32_t result =
        PackBytes(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, WriteContainer, &failed);
    // The flush is checked only when packing succeeded. A failed write is reported before any
    // codec error, since it is the likelier cause.
    if (failed || (result >= 0 && std::fflush(stdout) != 0)) {
        PrintMessage(CantWrite);
        return 1;
    }
    if (result < 0) {
        PrintProblem(name, ResultText(result));
        return 1;
    }
    // Judged on the plain input's size; printed only when there is something to say.
    const std::string warning = qdx::SizeFieldWarning(static_cast<int64_t>(bytes.size()));
    if (!warning.empty()) PrintProblem(name, warning);
    return 0;
}

int UnpackFromStandardInput() {
    // Standard input is spooled to a file because UnpackContainer reads from a path.
    SpooledInput input;
    const std::string problem = input.Fill();
    if (!problem.empty()) {
        PrintProblem(StandardInput, problem);
        return 1;
    }
    return UnpackToStandardOutput(input.path(), StandardInput);
}

}  // namespace

int RunFilter(const Options &options) {
    // A closed standard output is refused before anything is read.
    if (options.stdoutClosed) {
        PrintMessage("standard output is closed");
        return 1;
    }
    // cat is exempt from this check; pack and unpack reading a closed standard input are refused.
    if (options.stdinClosed && IsStandardInput(options) && options.command != Command::Cat) {
        PrintMessage("standard input is closed");
        return 1;
    }
    InstallInterruptCleanup();
    // pack reads its own input, from a file or from standard input.
    if (options.command == Command::Pack) return PackToStandardOutput(options);
    // unpack from standard input is spooled first; cat and unpack of a named file unpack that path
    // directly, and messages use the path as its name.
    if (IsStandardInput(options) && options.command != Command::Cat) return UnpackFromStandardInput();
    const auto path = NamedInput(options);
    return path ? UnpackToStandardOutput(*path, *path) : 1;
}

}  // namespace qdxtool
