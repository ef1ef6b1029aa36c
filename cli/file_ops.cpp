#include "file_ops.h"

#include "names.h"
#include "text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace qdxtool {

const char OutputExists[] = "output exists (use -f to replace)";

namespace {

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const uint64_t value = generator();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A no-replace rename through a hard link: link() refuses an existing name.
bool LinkThenUnlink(const std::string &from, const std::string &to) {
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool RenameNoReplace(const std::string &from, const std::string &to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    if (LinkThenUnlink(from, to)) return true;
    if (errno == EEXIST) return false;
    // A file system without hard links: the check and the rename are as close
    // together as it allows.
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::string SystemErrorText(int error) {
    return LowerInitial(std::strerror(error));
}

std::string SourceProblem(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SystemErrorText(errno);
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? "can't be read" : "not a regular file";
}

std::string FolderWithSeparator(const std::string &path) {
    return path.substr(0, path.size() - qdx::FileNamePart(path).size());
}

std::string CreateFolders(const std::string &folder) {
    if (folder.empty()) return "";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "can't create folder: " + SystemErrorText(error.value());
    if (!std::filesystem::is_directory(folder, error)) return "not a folder";
    return "";
}

std::string CreateTemporaryIn(const std::string &folder, std::string *error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + ".qdxtool-" + RandomSuffix() + ".tmp";
        // 0666 lets the umask decide, so the output gets the permissions of any new file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            *error = "can't create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
                     SystemErrorText(errno);
            return "";
        }
    }
    *error = "can't find a free temporary name in " + folder;
    return "";
}

bool MoveIntoPlace(const std::string &from, const std::string &to, bool replace, std::string *error) {
    const bool moved = replace ? std::rename(from.c_str(), to.c_str()) == 0 : RenameNoReplace(from, to);
    if (moved) return true;
    *error = errno == EEXIST ? OutputExists : "can't create output: " + SystemErrorText(errno);
    return false;
}

void RemoveQuietly(const std::string &path) {
    ::unlink(path.c_str());
}

const char *NullDevice() {
    return "/dev/null";
}

}  // namespace qdxtool
