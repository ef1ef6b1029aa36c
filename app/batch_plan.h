// One file of a batch conversion, without the window: whether the file takes
// part, where its output goes, and the conversion itself. Paths are UTF-8.
#ifndef QDX_BATCH_PLAN_H
#define QDX_BATCH_PLAN_H

#include <cstdint>
#include <string>

namespace qdx {

// Containers to plain files (the From command) or plain files to containers
// (the To command).
enum class BatchDirection { FromContainer, ToContainer };

// Whether the batch converts `source`: containers when unpacking, every other
// file when packing (a file that can't be opened counts as not a container).
bool IsBatchSource(BatchDirection direction, const std::string &source);

// The file the conversion of `source` creates in `folder`: the folder, a
// separator unless it ends in one, the derived name, a trailing dot dropped.
std::string BatchDestination(BatchDirection direction, const std::string &folder, const std::string &source);

// Whether both paths name one existing file, however they are spelt or linked.
bool IsSameFile(const std::string &a, const std::string &b);

// What became of one file.
struct BatchFileResult {
    enum Outcome { Skipped, Converted, Failed };
    Outcome outcome = Skipped;
    std::string destination;  // empty when skipped
    int32_t code = 0;         // the codec's result when it ran
};

// Converts one source into `folder`. Skips a source of the wrong kind and one
// that would be its own destination; replaces an existing destination.
// Converted means the codec reported success (a result above 0).
BatchFileResult ConvertBatchFile(BatchDirection direction, const std::string &folder,
                                 const std::string &source);

// The log line of a converted file.
std::string BatchLogLine(const std::string &source, const std::string &destination);

// Creates `folder` with any missing parents. True when it is a folder then.
bool CreateFolderWithParents(const std::string &folder);

}  // namespace qdx

#endif
