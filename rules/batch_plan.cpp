#include "batch_plan.h"

#include <filesystem>
#include <system_error>

#include "names.h"
#include "qdx_unit.h"

namespace fs = std::filesystem;

namespace qdx {

const char OutputExists[] = "output exists (use -f to replace)";

namespace {

bool IsUsableFileName(const std::string &name) {
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

void Decide(FileConversion &file, Outcome outcome, const std::string &subject, const std::string &note) {
    file.outcome = outcome;
    file.subject = subject;
    file.note = note;
}

std::string BatchDestination(BatchDirection direction, const std::string &folder, const std::string &source) {
    const std::string name =
        direction == BatchDirection::FromContainer ? PlainTargetName(source) : PackedTargetName(source);
    return CreatableName((folder.empty() ? folder : AddBackslash(folder)) + name);
}

std::string BatchLogLine(const std::string &source, const std::string &destination) {
    return source + " ----> " + destination;
}

BatchPlanner::BatchPlanner(BatchDirection direction, BatchPolicy policy)
    : direction_(direction), policy_(policy) {}

FileConversion BatchPlanner::Admit(const std::string &source) {
    FileConversion file;
    file.source = source;
    const int32_t probe = ProbeContainer(source.c_str());
    const bool pack = direction_ == BatchDirection::ToContainer;
    if (probe == QDX_ERR_SOURCE)
        Decide(file, Outcome::Failed, source, SourceProblem(source));
    else if (pack && probe > 0)
        Decide(file, Outcome::Skipped, source, "skipped, already a container");
    else if (!pack && probe < 1)
        Decide(file, Outcome::Skipped, source, "skipped, not a container");
    else if (policy_.guardRunFiles)
        if (const auto identity = IdentityOf(source)) sources_.insert(*identity);
    return file;
}

void BatchPlanner::Place(FileConversion &file, const std::string &folder) {
    file.destination = BatchDestination(direction_, folder, file.source);
    if (!IsUsableFileName(FileNamePart(file.destination))) {
        Decide(file, Outcome::Failed, file.source, "no usable output name");
        return;
    }
    // Converting a file onto itself would destroy it.
    if (IsSameFile(file.source, file.destination)) {
        Decide(file, Outcome::Skipped, file.source, "skipped, the output would be the file itself");
        return;
    }
    if (policy_.guardRunFiles && !Claim(file)) return;
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(file.destination, error);
    if (fs::is_directory(existing))
        Decide(file, Outcome::Failed, file.destination, "output is a folder");
    else if (fs::exists(existing) && !policy_.replaceExisting)
        Decide(file, Outcome::Failed, file.destination, OutputExists);
    else
        EnsureFolder(file);
}

// Takes the destination for this file unless the run needs it otherwise.
bool BatchPlanner::Claim(FileConversion &file) {
    const auto output = IdentityOf(file.destination);
    if (output && sources_.count(*output)) {
        Decide(file, Outcome::Failed, file.destination, "output is a file this run converts (not replaced)");
        return false;
    }
    const auto claim = claimed_.emplace(OutputKey(file.destination), file.source);
    if (!claim.second) {
        Decide(file, Outcome::Failed, file.destination, "also the output of " + claim.first->second);
        return false;
    }
    return true;
}

void BatchPlanner::EnsureFolder(FileConversion &file) {
    const std::string folder = FolderPart(file.destination);
    if (readyFolders_.count(folder)) return;
    if (const auto problem = CreateFolders(folder))
        Decide(file, Outcome::Failed, folder, *problem);
    else
        readyFolders_.insert(folder);
}

// What two spellings of one output path have in common. Outputs share a few
// folders, so each folder is resolved once.
std::string BatchPlanner::OutputKey(const std::string &destination) {
    const std::string folder = FolderPart(destination);
    auto known = canonicalFolders_.find(folder);
    if (known == canonicalFolders_.end()) {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(folder.empty() ? "." : folder, error);
        known = canonicalFolders_.emplace(folder, error ? folder : AddBackslash(canonical.string())).first;
    }
    return known->second + FileNamePart(destination);
}

}  // namespace qdx
