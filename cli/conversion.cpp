#include "conversion.h"

#include "container_verdict.h"
#include "file_ops.h"
#include "interrupt_cleanup.h"
#include "names.h"
#include "qdx_unit.h"

#include <filesystem>
#include <map>
#include <new>
#include <set>

namespace fs = std::filesystem;

namespace qdxtool {

namespace {

void Decide(FileConversion &file, Outcome outcome, const std::string &subject, const std::string &note) {
    file.outcome = outcome;
    file.subject = subject;
    file.note = note;
}

// A temporary output that is removed unless it was moved into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string &destination)
        : path_(CreateTemporaryIn(FolderWithSeparator(destination), &error_)),
          ticket_(path_.empty() ? -1 : RemoveOnInterrupt(path_)) {}
    ~TemporaryOutput() {
        if (!path_.empty()) RemoveQuietly(path_);
        ForgetOnInterrupt(ticket_);
    }
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    bool created() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    const std::string &error() const { return error_; }
    bool MoveTo(const std::string &destination, bool replace, std::string *error) {
        if (!MoveIntoPlace(path_, destination, replace, error)) return false;
        ForgetOnInterrupt(ticket_);
        ticket_ = -1;
        path_.clear();
        return true;
    }

private:
    std::string error_;
    std::string path_;
    int ticket_;
};

// The words for a failed codec call, and whom they are about.
void DecideCodecFailure(FileConversion &file, int32_t result) {
    if (result == QDX_ERR_TARGET)
        Decide(file, Outcome::Failed, file.destination, "can't write the output");
    else
        Decide(file, Outcome::Failed, file.source, CodecFailureText(file.source, result));
}

std::string OutputFolder(const InputFile &input, const ConversionSettings &settings) {
    if (settings.outputFolder.empty()) return FolderWithSeparator(input.path);
    std::string folder = qdx::AddBackslash(settings.outputFolder);
    if (!input.subfolder.empty()) folder = qdx::AddBackslash(folder + input.subfolder);
    return folder;
}

bool IsUsableFileName(const std::string &name) {
    return !name.empty() && name != "." && name != "..";
}

class Planner {
public:
    explicit Planner(const ConversionSettings &settings) : settings_(settings) {}

    // First every input's kind, so that the files this run reads are known
    // before any output is placed; then the outputs.
    std::vector<FileConversion> Plan(const std::vector<InputFile> &inputs) {
        std::vector<FileConversion> files(inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            files[i].source = inputs[i].path;
            if (!inputs[i].problem.empty())
                Decide(files[i], Outcome::Failed, inputs[i].path, inputs[i].problem);
            else if (IsEligible(files[i]))
                if (const auto identity = IdentityOf(inputs[i].path)) sources_.insert(*identity);
        }
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (files[i].outcome == Outcome::Pending) PlaceOutput(inputs[i], files[i]);
        return files;
    }

private:
    bool IsEligible(FileConversion &file) {
        const int32_t probe = ProbeContainer(file.source.c_str());
        const bool pack = settings_.direction == Direction::Pack;
        if (probe == QDX_ERR_SOURCE)
            Decide(file, Outcome::Failed, file.source, SourceProblem(file.source));
        else if (pack && probe > 0)
            Decide(file, Outcome::Skipped, file.source, "skipped, already a container");
        else if (!pack && probe < 1)
            Decide(file, Outcome::Skipped, file.source, "skipped, not a container");
        return file.outcome == Outcome::Pending;
    }

    void PlaceOutput(const InputFile &input, FileConversion &file) {
        const std::string folder = OutputFolder(input, settings_);
        const std::string name = settings_.direction == Direction::Pack ? qdx::PackedTargetName(input.path)
                                                                        : qdx::PlainTargetName(input.path);
        file.destination = qdx::CreatableName(folder + name);
        if (!IsUsableFileName(qdx::FileNamePart(file.destination))) {
            Decide(file, Outcome::Failed, file.source, "no usable output name");
            return;
        }
        std::error_code error;
        const fs::file_status existing = fs::symlink_status(file.destination, error);
        const auto output = fs::exists(existing) ? IdentityOf(file.destination) : std::nullopt;
        if (output && output == IdentityOf(file.source)) {
            Decide(file, Outcome::Skipped, file.source, "skipped, the output would be the file itself");
            return;
        }
        if (output && sources_.count(*output)) {
            Decide(file, Outcome::Failed, file.destination,
                   "output is a file this run converts (not replaced)");
            return;
        }
        const auto claim = claimed_.emplace(OutputKey(file.destination), file.source);
        if (!claim.second) {
            Decide(file, Outcome::Failed, file.destination, "also the output of " + claim.first->second);
            return;
        }
        if (fs::is_directory(existing))
            Decide(file, Outcome::Failed, file.destination, "output is a folder");
        else if (fs::exists(existing) && !settings_.force)
            Decide(file, Outcome::Failed, file.destination, OutputExists);
        else
            EnsureFolder(FolderWithSeparator(file.destination), file);
    }

    void EnsureFolder(const std::string &folder, FileConversion &file) {
        if (readyFolders_.count(folder)) return;
        const std::string problem = CreateFolders(folder);
        if (problem.empty())
            readyFolders_.insert(folder);
        else
            Decide(file, Outcome::Failed, folder, problem);
    }

    // What two spellings of one output path have in common. Outputs share a
    // few folders, so each folder is resolved once.
    std::string OutputKey(const std::string &destination) {
        const std::string folder = FolderWithSeparator(destination);
        auto known = canonicalFolders_.find(folder);
        if (known == canonicalFolders_.end()) {
            std::error_code error;
            const fs::path canonical = fs::weakly_canonical(folder.empty() ? "." : folder, error);
            known = canonicalFolders_.emplace(folder, error ? folder : qdx::AddBackslash(canonical.string()))
                        .first;
        }
        return known->second + qdx::FileNamePart(destination);
    }

    const ConversionSettings &settings_;
    std::set<FileIdentity> sources_;              // the files this run converts
    std::map<std::string, std::string> claimed_;  // output key -> the source that makes it
    std::map<std::string, std::string> canonicalFolders_;
    std::set<std::string> readyFolders_;  // output folders known to exist
};

// Packs into the temporary; a failure is decided on `file`.
bool PackInto(FileConversion &file, const std::string &temporary) {
    std::error_code error;
    const auto size = fs::file_size(file.source, error);
    const int32_t result = CompressFile(file.source.c_str(), temporary.c_str());
    if (result < 0) {
        DecideCodecFailure(file, result);
        return false;
    }
    if (!error) file.note = SizeFieldWarning(static_cast<int64_t>(size));
    return true;
}

// Unpacks into the temporary and judges the container in the same pass; the
// output is kept only when the verdict says its bytes can be trusted.
bool UnpackInto(FileConversion &file, const std::string &temporary) {
    QdxContainerInfo info;
    const int32_t result = UnpackContainer(file.source.c_str(), temporary.c_str(), nullptr, nullptr, &info);
    if (result != 0) {
        DecideCodecFailure(file, result);
        return false;
    }
    const ContainerVerdict verdict = JudgeContainer(info);
    if (!IsUsable(verdict)) {
        Decide(file, Outcome::Failed, file.source, verdict.reason);
        return false;
    }
    file.note = verdict.warning;
    return true;
}

void ConvertPending(FileConversion &file, const ConversionSettings &settings) {
    const bool pack = settings.direction == Direction::Pack;
    TemporaryOutput temporary(file.destination);
    if (!temporary.created()) {
        Decide(file, Outcome::Failed, file.destination, temporary.error());
        return;
    }
    const bool made = pack ? PackInto(file, temporary.path()) : UnpackInto(file, temporary.path());
    if (!made) return;
    std::string error;
    if (!temporary.MoveTo(file.destination, settings.force, &error)) {
        Decide(file, Outcome::Failed, file.destination, error);
        return;
    }
    file.outcome = Outcome::Converted;
    file.subject = file.source;
}

}  // namespace

std::vector<FileConversion> PlanConversions(const std::vector<InputFile> &inputs,
                                            const ConversionSettings &settings) {
    return Planner(settings).Plan(inputs);
}

void Convert(FileConversion &file, const ConversionSettings &settings) {
    if (file.outcome != Outcome::Pending) return;
    try {
        ConvertPending(file, settings);
    } catch (const std::bad_alloc &) {
        Decide(file, Outcome::Failed, file.source, "out of memory");
    } catch (const std::exception &error) {
        Decide(file, Outcome::Failed, file.source, error.what());
    }
}

}  // namespace qdxtool
