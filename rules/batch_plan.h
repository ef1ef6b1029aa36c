// A batch run's decisions, made once for the window and qdxtool: which files
// take part, where each output goes, and which outputs may not be made. The
// caller converts what stays pending, its own way. Plain C++ (no Qt); paths
// are the bytes the file system takes (UTF-8 here).
#ifndef QDX_BATCH_PLAN_H
#define QDX_BATCH_PLAN_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "files.h"

namespace qdx {

// Containers to plain files (unpacking) or plain files to containers (packing).
enum class BatchDirection { FromContainer, ToContainer };

// What became of one file of a run; pending until it is converted or refused.
enum class Outcome { Pending, Converted, Skipped, Failed };

struct FileConversion {
    std::string source;
    std::string destination;  // the path the output is created under
    Outcome outcome = Outcome::Pending;
    std::string subject;  // the file `note` is about: the source, the output or its folder
    std::string note;     // why it was skipped or failed; a warning when converted
};

// Settles a file's outcome and the words about it.
void Decide(FileConversion &file, Outcome outcome, const std::string &subject, const std::string &note);

// What a caller lets an output do. An output never replaces a file this run
// converts, nor a write-protected file (IsWriteProtected).
struct BatchPolicy {
    // A file already at an output's name is replaced; otherwise the output
    // fails with OutputExists.
    bool replaceExisting = false;
    // Two files of the run with one output: the later fails and the earlier's
    // output stays; otherwise the later output replaces the earlier one.
    bool firstOutputStays = true;
    // An output that would be a file this run converts: the file fails, a
    // conflict to report; otherwise it is skipped, as when the output would
    // be its own source.
    bool runFileOutputFails = true;
};

// Why an output is refused when a file has its name: "output exists (use -f
// to replace)", -f being qdxtool's way to replace it.
extern const char OutputExists[];

// Why an output is refused when a write-protected file has its name.
extern const char OutputWriteProtected[];

// The file the conversion of `source` creates in `folder` ("" for the current
// folder): the folder, a separator unless it ends in one, the derived name
// (PlainTargetName, PackedTargetName), a trailing dot dropped.
std::string BatchDestination(BatchDirection direction, const std::string &folder, const std::string &source);

// The line that reports a converted file: "SOURCE ----> DESTINATION".
std::string BatchLogLine(const std::string &source, const std::string &destination);

// What planning needs to know of one file from the file system. Gathering it
// changes nothing, so a caller may gather the facts of many files at once, on
// several threads, and then admit and place the files in order.
struct PlanFacts {
    std::string source;
    std::string destination;  // in the folder given (see BatchDestination)
    int32_t probe = 0;        // what ProbeContainer says of the source
    std::optional<FileIdentity> source_identity;
    PathState destination_state;
    bool destination_protected = false;  // a write-protected file bears the destination's name
};

PlanFacts GatherPlanFacts(BatchDirection direction, const std::string &source, const std::string &folder);

// Plans the files of one run. Every file is first admitted, then placed; a
// caller that knows all its files admits them all before placing any, so
// that every file the run converts is known when outputs are placed.
class BatchPlanner {
public:
    BatchPlanner(BatchDirection direction, BatchPolicy policy);

    // Starts the plan of one file: pending when its source is of the kind the
    // run converts (a container when unpacking, any other file when packing);
    // otherwise skipped, or failed when it can't be read. A pending source
    // counts from now on as a file this run converts.
    FileConversion Admit(const PlanFacts &facts);

    // Gives a pending file its destination and decides whether its output may
    // be made there, creating the destination's folder with its parents when
    // it may. The file stays pending, or is skipped (the output would be the
    // source itself, or under a lenient policy another file the run converts)
    // or failed.
    void Place(FileConversion &file, const PlanFacts &facts);

private:
    bool Claim(FileConversion &file, const PlanFacts &facts);
    void EnsureFolder(FileConversion &file);
    std::string OutputKey(const std::string &destination);

    BatchDirection direction_;
    BatchPolicy policy_;
    std::set<FileIdentity> sources_;              // the files this run converts
    std::map<std::string, std::string> claimed_;  // output key -> the source that makes it
    std::map<std::string, std::string> canonicalFolders_;
    std::set<std::string> readyFolders_;  // output folders known to exist
};

}  // namespace qdx

#endif
