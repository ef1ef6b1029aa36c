#include "conversion.h"

#include "container_verdict.h"
#include "file_ops.h"
#include "interrupt_cleanup.h"
#include "names.h"
#include "ordered_runner.h"
#include "output_files.h"
#include "qdx_unit.h"
#include "system_calls.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace qdxtool {

using qdx::Decide;

namespace {

// A temporary output that is removed unless it was moved into place. It is
// written through a descriptor opened while it is made, without creating: an
// interruption that removed it can't have it made again.
class TemporaryOutput {
public:
    // Each name is registered for removal before the file is made, so an
    // interruption can never fall between the two.
    explicit TemporaryOutput(const std::string &destination) {
        CreateRegistered([&] {
            path_ = CreateTemporaryFor(destination, &error_, [this](const std::string &name) {
                ForgetOnInterrupt(ticket_);
                ticket_ = RemoveOnInterrupt(name);
            });
            if (!path_.empty()) fd_ = qdx_sys::Open(path_.c_str(), O_WRONLY | qdx_sys::CloseOnExec);
        });
        if (!path_.empty() && fd_ < 0) error_ = "can't write the output";
        if (fd_ < 0) Forget();
    }
    ~TemporaryOutput() {
        if (fd_ >= 0) qdx_sys::Close(fd_);
        if (!path_.empty()) qdx::RemoveQuietly(path_);
        ForgetOnInterrupt(ticket_);
    }
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    bool created() const { return fd_ >= 0; }
    const std::string &error() const { return error_; }

    // A codec sink: stops the codec at the first failed write.
    static int32_t Write(void *context, const unsigned char *buffer, int32_t count) {
        auto *self = static_cast<TemporaryOutput *>(context);
        if (qdx_sys::WriteAll(self->fd_, buffer, static_cast<std::size_t>(count))) return count;
        self->failed_ = true;
        return -1;
    }
    bool WriteFailed() const { return failed_; }

    bool MoveTo(const std::string &destination, const std::string &source, bool replace, std::string *error) {
        if (qdx_sys::Close(std::exchange(fd_, -1)) != 0) {
            *error = "can't write the output";
            return false;
        }
        if (!MoveIntoPlace(path_, destination, source, replace, error)) return false;
        Forget();
        path_.clear();
        return true;
    }

private:
    void Forget() {
        ForgetOnInterrupt(ticket_);
        ticket_ = -1;
    }

    std::string error_;
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
    int ticket_ = -1;
};

// The words for a failed codec call, and whom they are about.
void DecideCodecFailure(FileConversion &file, int32_t result) {
    if (result == QDX_ERR_TARGET)
        Decide(file, Outcome::Failed, file.destination, "can't write the output");
    else
        Decide(file, Outcome::Failed, file.source, qdx::CodecFailureText(file.source, result));
}

// Asks for no memory: the reason fits in the string itself, and the subject
// is the source, given up as the file's report no longer needs it.
void FailForWantOfMemory(FileConversion &file) noexcept {
    file.outcome = Outcome::Failed;
    file.note = OutOfMemory;
    file.subject.swap(file.source);
}

std::string OutputFolder(const InputFile &input, const ConversionSettings &settings) {
    if (settings.outputFolder.empty()) return qdx::FolderPart(input.path);
    std::string folder = qdx::AddBackslash(settings.outputFolder);
    if (!input.subfolder.empty()) folder = qdx::AddBackslash(folder + input.subfolder);
    return folder;
}

// Reads the file's bytes up to its end, whatever size it reports (files such
// as those under /proc read as empty and have content all the same). A file
// that isn't regular or can't be read gives QDX_ERR_SOURCE; one larger than
// qdxtool holds, QDX_ERR_TOO_BIG, before anything is read.
int32_t ReadToEnd(const std::string &path, std::vector<unsigned char> *bytes) {
    const int fd = qdx_sys::Open(path.c_str(), O_RDONLY | qdx_sys::NoWait | qdx_sys::CloseOnExec);
    if (fd < 0) return QDX_ERR_SOURCE;
    qdx_sys::Status status;
    int32_t result = QDX_ERR_SOURCE;
    if (qdx_sys::StatusOfOpen(fd, &status) == 0 && qdx_sys::IsRegular(status)) {
        if (status.st_size > InputLimit) {
            result = QDX_ERR_TOO_BIG;
        } else {
            bytes->reserve(static_cast<std::size_t>(status.st_size));
            result = ReadAll(fd, bytes).empty() ? 0 : QDX_ERR_SOURCE;
        }
    }
    qdx_sys::Close(fd);
    return result;
}

// Packs into the temporary; a failure is decided on `file`.
bool PackInto(FileConversion &file, TemporaryOutput &temporary, ConvertedSizes *sizes) {
    std::vector<unsigned char> bytes;
    const int32_t read = ReadToEnd(file.source, &bytes);
    const int64_t size = static_cast<int64_t>(bytes.size());
    const int32_t result =
        read < 0 ? read : PackBytes(bytes.data(), size, nullptr, TemporaryOutput::Write, &temporary);
    if (result < 0) {
        DecideCodecFailure(file, result);
        return false;
    }
    file.note = qdx::SizeFieldWarning(size);
    sizes->plain = size;
    sizes->packed = result + QDX_CONTAINER_OVERHEAD;
    return true;
}

// Unpacks into the temporary and judges the container in the same pass; the
// output is kept only when the verdict says its bytes can be trusted.
bool UnpackInto(FileConversion &file, TemporaryOutput &temporary, ConvertedSizes *sizes) {
    QdxContainerInfo info;
    const int32_t result =
        UnpackContainer(file.source.c_str(), nullptr, TemporaryOutput::Write, &temporary, &info);
    if (temporary.WriteFailed()) {
        DecideCodecFailure(file, QDX_ERR_TARGET);
        return false;
    }
    if (result != 0) {
        DecideCodecFailure(file, result);
        return false;
    }
    const qdx::ContainerVerdict verdict = qdx::JudgeContainer(info);
    if (!qdx::IsUsable(verdict)) {
        Decide(file, Outcome::Failed, file.source, verdict.reason);
        return false;
    }
    file.note = verdict.warning;
    sizes->plain = info.decoded_size;
    sizes->packed = info.file_size;
    return true;
}

void ConvertPending(FileConversion &file, const ConversionSettings &settings, ConvertedSizes *sizes) {
    const bool pack = settings.direction == qdx::BatchDirection::ToContainer;
    TemporaryOutput temporary(file.destination);
    if (!temporary.created()) {
        Decide(file, Outcome::Failed, file.destination, temporary.error());
        return;
    }
    const bool made = pack ? PackInto(file, temporary, sizes) : UnpackInto(file, temporary, sizes);
    if (!made) return;
    std::string error;
    if (!temporary.MoveTo(file.destination, file.source, settings.force, &error)) {
        Decide(file, Outcome::Failed, file.destination, error);
        return;
    }
    file.outcome = Outcome::Converted;
    file.subject = file.source;
}

}  // namespace

// What the file system says of each input is gathered on the workers; then
// every input is admitted, so that the files this run reads are known before
// any output is placed, and the outputs are placed, in input order.
std::vector<FileConversion> PlanConversions(const std::vector<InputFile> &inputs,
                                            const ConversionSettings &settings, unsigned workers) {
    std::vector<qdx::PlanFacts> facts(inputs.size());
    std::vector<char> outOfMemory(inputs.size(), false);
    RunInOrder(
        inputs.size(), workers,
        [&](std::size_t i) {
            if (!inputs[i].problem.empty() || !inputs[i].skipped.empty()) return;
            try {
                facts[i] = qdx::GatherPlanFacts(settings.direction, inputs[i].path,
                                                OutputFolder(inputs[i], settings));
            } catch (const std::bad_alloc &) {
                outOfMemory[i] = true;
            }
        },
        [](std::size_t) {});

    qdx::BatchPlanner planner(settings.direction, {/*replaceExisting=*/settings.force,
                                                   /*firstOutputStays=*/true, /*runFileOutputFails=*/true});
    std::vector<FileConversion> files(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (outOfMemory[i]) {
            files[i].source = inputs[i].path;
            FailForWantOfMemory(files[i]);
        } else if (!inputs[i].skipped.empty()) {
            files[i].source = inputs[i].path;
            Decide(files[i], Outcome::Skipped, inputs[i].path, inputs[i].skipped);
        } else if (inputs[i].problem.empty()) {
            files[i] = planner.Admit(facts[i]);
        } else {
            files[i].source = inputs[i].path;
            Decide(files[i], Outcome::Failed, inputs[i].path, inputs[i].problem);
        }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (files[i].outcome == Outcome::Pending) planner.Place(files[i], facts[i]);
    return files;
}

ConvertedSizes Convert(FileConversion &file, const ConversionSettings &settings) {
    ConvertedSizes sizes;
    if (file.outcome != Outcome::Pending) return sizes;
    try {
        ConvertPending(file, settings, &sizes);
    } catch (const std::bad_alloc &) {
        FailForWantOfMemory(file);
    } catch (const std::exception &error) {
        Decide(file, Outcome::Failed, file.source, error.what());
    }
    return sizes;
}

}  // namespace qdxtool
