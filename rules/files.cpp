#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace qdx {

namespace {

FileIdentity IdentityIn(const struct stat &info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityIn(info);
}

PathState StateOf(const std::string &path) {
    PathState state;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return state;
    state.exists = true;
    state.folder = S_ISDIR(info.st_mode);
    state.identity = S_ISLNK(info.st_mode) ? IdentityOf(path) : IdentityIn(info);
    return state;
}

bool IsSameFile(const std::string &a, const std::string &b) {
    const auto identity = IdentityOf(a);
    return identity && identity == IdentityOf(b);
}

std::string ErrorText(std::error_code error) {
    std::string text = error.message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string SourceProblem(const std::string &path) {
    // Without waiting: a FIFO nobody writes to would hold a plain open forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ErrorText({errno, std::generic_category()});
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? "can't be read" : "not a regular file";
}

std::optional<std::string> CreateFolders(const std::string &folder) {
    if (folder.empty()) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "can't create folder: " + ErrorText(error);
    if (!std::filesystem::is_directory(folder, error)) return "not a folder";
    return std::nullopt;
}

}  // namespace qdx
