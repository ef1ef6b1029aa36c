// What the window and qdxtool ask of the file system besides the codec: who
// a file is, why a source can't be read, folders made with their parents,
// and system errors in words. Plain C++ over system_calls.h; paths are the bytes the
// file system takes (UTF-8 here).
#ifndef QDX_FILES_H
#define QDX_FILES_H

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace qdx {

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

// What is at a path: whether anything bears the name (a link counts, even a
// dangling one), whether that is a folder (a link to one is not), and the
// identity of the file the name leads to.
struct PathState {
    bool exists = false;
    bool folder = false;
    std::optional<FileIdentity> identity;
};

PathState StateOf(const std::string &path);

// A system error in words, lower case: "permission denied".
std::string ErrorText(std::error_code error);

// Why `path` can't be read as a source: "no such file or directory",
// "not a regular file", "can't be read".
std::string SourceProblem(const std::string &path);

// Creates `folder` with any missing parents; "" stands for the current
// folder. Nothing when it is a folder then, otherwise why not, in words:
// "can't create folder: permission denied", "not a folder".
std::optional<std::string> CreateFolders(const std::string &folder);

}  // namespace qdx

#endif
