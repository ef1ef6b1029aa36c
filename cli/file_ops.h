// The few file-system operations qdxtool needs beyond the codec: who a file
// is, a private temporary beside an output, and moving it into place without
// clobbering. POSIX.
#ifndef QDXTOOL_FILE_OPS_H
#define QDXTOOL_FILE_OPS_H

#include <cstdint>
#include <optional>
#include <string>

namespace qdxtool {

// Device and inode: two paths name the same file exactly when these agree.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity &other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator<(const FileIdentity &other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The identity of the file `path` names (links followed), if it exists.
std::optional<FileIdentity> IdentityOf(const std::string &path);

// A system error number in words, lower case: "permission denied".
std::string SystemErrorText(int error);

// Why `path` can't be read as a source: "no such file or directory",
// "not a regular file", ...
std::string SourceProblem(const std::string &path);

// The folder part of `path`, separator included ("a/b/" for "a/b/c"), or "".
std::string FolderWithSeparator(const std::string &path);

// Creates `folder` and any missing parents ("" stands for the current
// folder). Returns "" when it is a folder then, else why not:
// "can't create folder: permission denied", "not a folder".
std::string CreateFolders(const std::string &folder);

// Creates an empty file with a fresh hidden name in `folder` (a folder part
// as FolderWithSeparator gives it). Returns its path, or "" and sets *error.
std::string CreateTemporaryIn(const std::string &folder, std::string *error);

// Why an output is not made: a file already has its name.
extern const char OutputExists[];  // "output exists (use -f to replace)"

// Renames `from` to `to`. Without `replace` an existing `to` is never
// replaced, not even one that appears while this runs; *error then reads
// OutputExists.
bool MoveIntoPlace(const std::string &from, const std::string &to, bool replace, std::string *error);

// Removes a file, ignoring failure.
void RemoveQuietly(const std::string &path);

// A path that swallows whatever is written to it.
const char *NullDevice();

}  // namespace qdxtool

#endif
