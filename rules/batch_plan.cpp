/*
 * Plans a batch run in two passes through BatchPlanner, after GatherPlanFacts has read from the
 * file system everything planning needs. Admit keeps or refuses each source by its probe and
 * records the identity of every kept one in sources_. Place then accepts or refuses the file's
 * output against those identities, the policy and the files placed earlier. Its checks run in a
 * fixed order: a usable name, an output that would be the source itself, a claim against the run's
 * files and earlier outputs, whatever already bears the name, and last the folder's creation.
 * sources_, claimed_, canonicalFolders_ and readyFolders_ grow across calls, so a planner's
 * answers depend on every file it has seen.
 */
#include "batch_plan.h"

#include <filesystem>
#include <system_error>

#include "names.h"
#include "output_files.h"
#include "qdx_unit.h"

namespace fs = std::filesystem;

namespace qdx {

const char OutputExists[] = "output exists (use -f to replace)";
const char OutputWriteProtected[] = "output is read-only (not replaced)";

namespace {

bool IsUsableFileName(const std::string &name) {
    // An empty name or a dot entry would name a folder, not a file that can be created.
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

void Decide(FileConversion &file, Outcome outcome, const std::string &subject, const std::string &note) {
    file.outcome = outcome;
    file.subject = subject;
    file.note = note;
}

std::string BatchDestination(BatchDirection direction, const std::string &folder, const std::string &source) {
    // Unpacking "a.jsz" into "out" gives "a.js" in out, followed by the platform separator.
    // CreatableName then drops any trailing dots from the name.
    const std::string name =
        direction == BatchDirection::FromContainer ? PlainTargetName(source) : PackedTargetName(source);
    return CreatableName((folder.empty() ? folder : AddBackslash(folder)) + name);
}

std::string BatchLogLine(const std::string &source, const std::string &destination) {
    return source + " ----> " + destination;
}

BatchPlanner::BatchPlanner(BatchDirection direction, BatchPolicy policy)
    : direction_(direction), policy_(policy) {}

PlanFacts GatherPlanFacts(BatchDirection direction, const std::string &source, const std::string &folder) {
    PlanFacts facts;
    facts.source = source;
    facts.destination = BatchDestination(direction, folder, source);
    facts.probe = ProbeContainer(source.c_str());
    facts.source_identity = IdentityOf(source);
    facts.destination_state = StateOf(facts.destination);
    // Whether the destination is protected is asked only when something bears its name.
    facts.destination_protected = facts.destination_state.exists && IsWriteProtected(facts.destination);
    return facts;
}

FileConversion BatchPlanner::Admit(const PlanFacts &facts) {
    FileConversion file;
    file.source = facts.source;
    const bool pack = direction_ == BatchDirection::ToContainer;
    // A probe above zero marks a container, and anything else below QDX_ERR_SOURCE's case marks a
    // non-container. A kept source with no known identity stays pending but can never be matched
    // as another file's output.
    if (facts.probe == QDX_ERR_SOURCE)
        Decide(file, Outcome::Failed, facts.source, SourceProblem(facts.source));
    else if (pack && facts.probe > 0)
        Decide(file, Outcome::Skipped, facts.source, "skipped, already a container");
    else if (!pack && facts.probe < 1)
        Decide(file, Outcome::Skipped, facts.source, "skipped, not a container");
    else if (facts.source_identity)
        sources_.insert(*facts.source_identity);
    return file;
}

void BatchPlanner::Place(FileConversion &file, const PlanFacts &facts) {
    file.destination = facts.destination;
    if (!IsUsableFileName(FileNamePart(file.destination))) {
        Decide(file, Outcome::Failed, file.source, "no usable output name");
        return;
    }
    // Converting a file onto itself would destroy it.
    const PathState &existing = facts.destination_state;
    // The source's identity is tested first because two absent identities would compare equal. A
    // destination that doesn't exist has no identity, so it never matches.
    if (facts.source_identity && existing.identity == facts.source_identity) {
        Decide(file, Outcome::Skipped, file.source, "skipped, the output would be the file itself");
        return;
    }
    // Claim runs before the existence checks, so a clash with another file of the run is reported
    // as that clash and not as an existing output.
    if (!Claim(file, facts)) return;
    // A folder at the name fails even when replaceExisting is set.
    if (existing.folder)
        Decide(file, Outcome::Failed, file.destination, "output is a folder");
    else if (existing.exists && !policy_.replaceExisting)
        Decide(file, Outcome::Failed, file.destination, OutputExists);
    else if (facts.destination_protected)
        Decide(file, Outcome::Failed, file.destination, OutputWriteProtected);
    else
        EnsureFolder(file);
}

// Takes the destination for this file unless the run needs it otherwise.
bool BatchPlanner::Claim(FileConversion &file, const PlanFacts &facts) {
    const auto &output = facts.destination_state.identity;
    // The output would overwrite an input of this run. This is seen for every file only when all
    // files were admitted before any was placed.
    if (output && sources_.count(*output)) {
        if (policy_.runFileOutputFails)
            Decide(file, Outcome::Failed, file.destination,
                   "output is a file this run converts (not replaced)");
        else
            Decide(file, Outcome::Skipped, file.source,
                   "skipped, the output would be a file this run converts");
        return false;
    }
    // Without firstOutputStays nothing is recorded, so each later file simply overwrites the
    // earlier output.
    if (!policy_.firstOutputStays) return true;
    // emplace keeps the first source for a key. A second file gets false back, with an iterator to
    // the first, whose source names the clash, as in "also the output of a.htm".
    const auto claim = claimed_.emplace(OutputKey(file.destination), file.source);
    if (!claim.second) {
        Decide(file, Outcome::Failed, file.destination, "also the output of " + claim.first->second);
        return false;
    }
    return true;
}

void BatchPlanner::EnsureFolder(FileConversion &file) {
    const std::string folder = FolderPart(file.destination);
    // Only a folder that was created successfully is remembered. After a failure, the next file in
    // that folder tries again and reports its own failure.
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
        // An empty folder is resolved as ".". weakly_canonical resolves the part that exists and
        // normalises the rest, so "out/./" and "out/" give one key. If resolution fails, the
        // folder's own spelling is used.
        const fs::path canonical = fs::weakly_canonical(fs::u8path(folder.empty() ? "." : folder), error);
        // A trailing separator is added so that appending the file name forms a path.
        known = canonicalFolders_.emplace(folder, error ? folder : AddBackslash(canonical.u8string())).first;
    }
    return known->second + FileNamePart(destination);
}

}  // namespace qdx
