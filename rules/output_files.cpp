#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace qdx {

namespace {

// Numbered names run out long before a folder could hold that many
// temporaries of one file; random ones clash only by design of someone else.
constexpr int NumberedAttempts = 1000;
constexpr int RandomAttempts = 100;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::string RandomHexDigits() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

std::string CandidateName(const std::string &stem, const std::string &suffix, FreeName naming, int attempt) {
    if (naming == FreeName::Random) return stem + RandomHexDigits() + suffix;
    return attempt == 0 ? stem + suffix : stem + '~' + std::to_string(attempt) + suffix;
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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes bytes into the fresh temporary and puts it in place of target; the
// temporary is gone afterwards either way.
bool PutInPlace(const std::string &temporary, std::string_view bytes, const std::string &target,
                bool keepPermissions) {
    const bool written = WriteWholeFile(temporary, bytes);
    const bool placed =
        written && !(keepPermissions ? ReplaceTarget(temporary, target)
                                     : MoveIntoPlace(temporary, target, IfTargetExists::Replace));
    if (!placed) RemoveQuietly(temporary);
    return placed;
}

// The mode a temporary for target is created with (the umask then applies):
// no permission target lacks, but read and write for its owner, who writes it.
mode_t TemporaryModeFor(const std::string &target) {
    struct stat existing;
    if (::lstat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return 0666;
    return (existing.st_mode & 0777) | S_IRUSR | S_IWUSR;
}

std::optional<std::string> CreateFreeFileWithMode(const std::string &stem, const std::string &suffix,
                                                  FreeName naming, mode_t mode, std::error_code *error,
                                                  const CandidateNameHook &beforeCreating) {
    const int attempts = naming == FreeName::Random ? RandomAttempts : NumberedAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string name = CandidateName(stem, suffix, naming, attempt);
        if (beforeCreating) beforeCreating(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            if (error) *error = LastError();
            return std::nullopt;
        }
    }
    if (error) *error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CreateFreeFile(const std::string &stem, const std::string &suffix, FreeName naming,
                                          FileAccess access, std::error_code *error,
                                          const CandidateNameHook &beforeCreating) {
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    return CreateFreeFileWithMode(stem, suffix, naming, mode, error, beforeCreating);
}

std::optional<std::string> CreateTemporaryFor(const std::string &target, const std::string &stem,
                                              const std::string &suffix, FreeName naming,
                                              std::error_code *error,
                                              const CandidateNameHook &beforeCreating) {
    return CreateFreeFileWithMode(stem, suffix, naming, TemporaryModeFor(target), error, beforeCreating);
}

bool IsWriteProtected(const std::string &target) {
    struct stat existing;
    if (::lstat(target.c_str(), &existing) != 0 || S_ISLNK(existing.st_mode)) return false;
    // Root passes the access check whatever the bits say.
    constexpr mode_t AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
    return (existing.st_mode & AnyWriteBit) == 0 ||
           ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
}

bool WriteWholeFile(const std::string &path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write (a full disk, a size limit) shows here; fsync makes a
    // later rename publish the bytes rather than an empty file after a crash.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

std::string ResolvedTarget(const std::string &target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) return target;
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? target : resolved.string();
}

std::error_code MoveIntoPlace(const std::string &from, const std::string &to, IfTargetExists existing) {
    const bool moved = existing == IfTargetExists::Replace ? std::rename(from.c_str(), to.c_str()) == 0
                                                           : RenameNoReplace(from, to);
    return moved ? std::error_code() : LastError();
}

std::error_code ReplaceTarget(const std::string &finished, const std::string &target) {
    if (IsWriteProtected(target)) return std::make_error_code(std::errc::permission_denied);
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && !S_ISLNK(old.st_mode))
        ::chmod(finished.c_str(), old.st_mode & 0777);
    return MoveIntoPlace(finished, target, IfTargetExists::Replace);
}

void RemoveQuietly(const std::string &path) {
    ::unlink(path.c_str());
}

bool SaveFileAtomically(const std::string &target, std::string_view bytes) {
    const std::string destination = ResolvedTarget(target);
    const auto temporary = CreateTemporaryFor(destination, destination, ".new", FreeName::Numbered);
    return temporary && PutInPlace(*temporary, bytes, destination, /*keepPermissions=*/true);
}

bool ReplaceFileAt(const std::string &path, std::string_view bytes) {
    // A fresh, unforeseeable name created exclusively, so nothing planted in
    // the folder can stand in for it.
    const auto temporary = CreateFreeFile(path + '.', "", FreeName::Random, FileAccess::OwnerOnly);
    return temporary && PutInPlace(*temporary, bytes, path, /*keepPermissions=*/false);
}

}  // namespace qdx
