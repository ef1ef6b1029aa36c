#include "output_files.h"

#include "system_calls.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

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

// The longest file name the folder holding `path` takes.
std::size_t LongestNameBeside(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return qdx_sys::LongestNameIn(folder.c_str());
}

// stem + ending, with the file-name part of stem cut short enough for the
// whole name to fit its folder, between characters (never inside a UTF-8
// sequence), so that a temporary can be made for a name of any length.
std::string FittingName(const std::string &stem, const std::string &ending) {
    const std::size_t slash = stem.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t longest = LongestNameBeside(stem);
    const std::size_t nameLength = stem.size() - nameStart + ending.size();
    if (nameLength <= longest || ending.size() >= longest) return stem + ending;
    std::size_t cut = stem.size() - (nameLength - longest);
    while (cut > nameStart && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    return stem.substr(0, cut) + ending;
}

std::string CandidateName(const std::string &stem, const std::string &suffix, FreeName naming, int attempt) {
    if (naming == FreeName::Random) return FittingName(stem, RandomHexDigits() + suffix);
    return FittingName(stem, attempt == 0 ? suffix : '~' + std::to_string(attempt) + suffix);
}

bool WriteAll(int fd, std::string_view bytes) {
    return qdx_sys::WriteAll(fd, bytes.data(), bytes.size());
}

// The mode a temporary for target is created with (the umask then applies).
// One that will replace a file is its writer's alone until it takes the
// file's owner and mode: the writer's group may not be the file's.
qdx_sys::Mode TemporaryModeFor(const std::string &target) {
    qdx_sys::Status existing;
    if (qdx_sys::LinkStatusOf(target.c_str(), &existing) != 0 || !qdx_sys::IsRegular(existing)) return 0666;
    return 0600;
}

// An open file descriptor, closed when its owner goes.
class OpenFile {
public:
    explicit OpenFile(int fd = -1) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) qdx_sys::Close(fd_);
    }
    OpenFile(OpenFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenFile &operator=(OpenFile &&other) noexcept {
        if (fd_ >= 0) qdx_sys::Close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, for a caller that must know the close succeeded.
    bool Close() { return qdx_sys::Close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

struct CreatedFile {
    std::string name;
    OpenFile file;
};

std::optional<CreatedFile> CreateFreeFileWithMode(const std::string &stem, const std::string &suffix,
                                                  FreeName naming, qdx_sys::Mode mode, std::error_code *error,
                                                  const CandidateNameHook &beforeCreating = nullptr) {
    const int attempts = naming == FreeName::Random ? RandomAttempts : NumberedAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string name = CandidateName(stem, suffix, naming, attempt);
        if (beforeCreating) beforeCreating(name);
        const int fd = qdx_sys::Open(
            name.c_str(), O_RDWR | O_CREAT | O_EXCL | qdx_sys::NoFollow | qdx_sys::CloseOnExec, mode);
        if (fd >= 0) return CreatedFile{std::move(name), OpenFile(fd)};
        if (errno != EEXIST) {
            if (error) *error = LastError();
            return std::nullopt;
        }
    }
    if (error) *error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

std::optional<std::string> NameOf(std::optional<CreatedFile> created) {
    if (!created) return std::nullopt;
    return std::move(created->name);
}

// Writes the new content of a file into the open file it is given.
using ContentWriter = std::function<bool(int fd)>;

// Copies everything `from` holds, from its start, to the end of `to`.
bool CopyContent(int from, int to) {
    if (qdx_sys::Seek(from, 0, SEEK_SET) != 0) return false;
    char buffer[64 * 1024];
    for (;;) {
        const int64_t got = qdx_sys::Read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
    }
}

// Makes the open file hold exactly what `write` puts in, on the disk.
bool Rewrite(int fd, const ContentWriter &write) {
    return qdx_sys::Truncate(fd, 0) == 0 && qdx_sys::Seek(fd, 0, SEEK_SET) == 0 && write(fd) &&
           qdx_sys::Sync(fd) == 0;
}

// A complete private copy of the open file `original`, on the disk: beside
// target when its folder takes one, else in the spare folder.
std::optional<std::string> MakeBackup(int original, const std::string &target, const std::string &spareFolder,
                                      std::error_code *error) {
    auto backup = CreateFreeFileWithMode(target, ".bak", FreeName::Numbered, 0600, error);
    if (!backup && !spareFolder.empty()) {
        const std::string stem = spareFolder + '/' + std::filesystem::u8path(target).filename().u8string();
        backup = CreateFreeFileWithMode(stem, ".bak", FreeName::Random, 0600, error);
    }
    if (!backup) return std::nullopt;
    if (CopyContent(original, backup->file.fd()) && qdx_sys::Sync(backup->file.fd()) == 0 &&
        backup->file.Close())
        return std::move(backup->name);
    if (error) *error = LastError();
    RemoveQuietly(backup->name);
    return std::nullopt;
}

bool RestoreFromBackup(int fd, const std::string &backup) {
    const OpenFile saved(qdx_sys::Open(backup.c_str(), O_RDONLY | qdx_sys::NoFollow | qdx_sys::CloseOnExec));
    return saved && Rewrite(fd, [&saved](int to) { return CopyContent(saved.fd(), to); });
}

// Writes the file at target in place, so that it stays the same file with
// its owner, mode and links: a complete backup copy first, then the new
// content (flushed), then the backup goes. A failed write puts the old
// content back from the backup; should even that fail, the backup stays as
// the one whole copy of the old file.
std::error_code WriteInPlace(const std::string &target, const ContentWriter &write,
                             const std::string &spareFolder) {
    OpenFile file(qdx_sys::Open(target.c_str(), O_RDWR | qdx_sys::NoFollow | qdx_sys::CloseOnExec));
    qdx_sys::Status before;
    if (!file || qdx_sys::StatusOfOpen(file.fd(), &before) != 0) return LastError();
    std::error_code error;
    const auto backup = MakeBackup(file.fd(), target, spareFolder, &error);
    if (!backup) return error;
    if (!Rewrite(file.fd(), write)) {
        error = LastError();
        if (RestoreFromBackup(file.fd(), *backup)) RemoveQuietly(*backup);
        return error;
    }
    // A write by someone other than the owner may have cleared setuid.
    qdx_sys::Status after;
    if (qdx_sys::StatusOfOpen(file.fd(), &after) == 0 && after.st_mode != before.st_mode)
        qdx_sys::ChangeModeOfOpen(file.fd(), before.st_mode & 07777);
    // A file that fails to close may not hold what was written: the backup
    // then stays.
    if (!file.Close()) return LastError();
    RemoveQuietly(*backup);
    return {};
}

// Gives the finished file the owner, group and mode bits of `old`. False
// when this user may not, so that a rename would change what the file is.
// Where files have no owners, a rename changes nothing of that kind.
bool TakeOverOwnerAndMode(const std::string &finished, const qdx_sys::Status &old) {
    if (!qdx_sys::FilesHaveOwners) return true;
    const OpenFile file(qdx_sys::Open(finished.c_str(), O_RDONLY | qdx_sys::NoFollow | qdx_sys::CloseOnExec));
    qdx_sys::Status now;
    if (!file || qdx_sys::StatusOfOpen(file.fd(), &now) != 0) return false;
    if (!qdx_sys::SameOwner(now, old) && qdx_sys::ChangeOwnerOfOpen(file.fd(), old) != 0) return false;
    // After the chown, which may clear setuid and setgid; a user outside the
    // file's group may not set setgid, and the kernel drops it silently.
    return qdx_sys::ChangeModeOfOpen(file.fd(), old.st_mode & 07777) == 0 &&
           qdx_sys::StatusOfOpen(file.fd(), &now) == 0 && (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Writes bytes into the fresh temporary and has `place` put it where it
// belongs; the temporary is gone afterwards either way.
bool PutInPlace(const std::string &temporary, std::string_view bytes,
                const std::function<std::error_code(const std::string &temporary)> &place) {
    const bool placed = WriteWholeFile(temporary, bytes) && !place(temporary);
    if (!placed) RemoveQuietly(temporary);
    return placed;
}

// A rename that the folder refuses (no write permission, another user's
// file in a sticky folder) or can't do (the finished file is on another
// file system, the target is a mount point).
bool FolderRefusesRename(const std::error_code &error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::cross_device_link || error == std::errc::device_or_resource_busy;
}

}  // namespace

std::optional<std::string> CreateFreeFile(const std::string &stem, const std::string &suffix, FreeName naming,
                                          FileAccess access, std::error_code *error,
                                          const CandidateNameHook &beforeCreating) {
    const qdx_sys::Mode mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    return NameOf(CreateFreeFileWithMode(stem, suffix, naming, mode, error, beforeCreating));
}

std::optional<std::string> CreateTemporaryFor(const std::string &target, const std::string &stem,
                                              const std::string &suffix, FreeName naming,
                                              std::error_code *error,
                                              const CandidateNameHook &beforeCreating) {
    return NameOf(
        CreateFreeFileWithMode(stem, suffix, naming, TemporaryModeFor(target), error, beforeCreating));
}

bool IsWriteProtected(const std::string &target) {
    qdx_sys::Status existing;
    if (qdx_sys::LinkStatusOf(target.c_str(), &existing) != 0 || qdx_sys::IsLink(existing)) return false;
    // Root passes the access check whatever the bits say.
    return (existing.st_mode & qdx_sys::AnyWriteBit) == 0 || !qdx_sys::MayWrite(target.c_str());
}

bool WriteWholeFile(const std::string &path, std::string_view bytes) {
    const int fd = qdx_sys::Open(path.c_str(), O_WRONLY | O_TRUNC | qdx_sys::NoFollow | qdx_sys::CloseOnExec);
    if (fd < 0) return false;
    // A short write (a full disk, a size limit) shows here; fsync makes a
    // later rename publish the bytes rather than an empty file after a crash.
    const bool written = WriteAll(fd, bytes) && qdx_sys::Sync(fd) == 0;
    return qdx_sys::Close(fd) == 0 && written;
}

std::string ResolvedTarget(const std::string &target) {
    std::error_code error;
    const auto path = std::filesystem::u8path(target);
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return target;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? target : resolved.u8string();
}

std::error_code MoveIntoPlace(const std::string &from, const std::string &to, IfTargetExists existing) {
    const bool moved = existing == IfTargetExists::Replace
                           ? qdx_sys::RenameReplacing(from.c_str(), to.c_str())
                           : qdx_sys::RenameNoReplace(from.c_str(), to.c_str());
    return moved ? std::error_code() : LastError();
}

std::error_code ReplaceTarget(const std::string &finished, const std::string &target,
                              const std::string &spareFolder) {
    if (IsWriteProtected(target)) return std::make_error_code(std::errc::permission_denied);
    qdx_sys::Status old;
    if (qdx_sys::LinkStatusOf(target.c_str(), &old) != 0 || !qdx_sys::IsRegular(old))
        return MoveIntoPlace(finished, target, IfTargetExists::Replace);
    if (old.st_nlink == 1 && TakeOverOwnerAndMode(finished, old)) {
        const std::error_code error = MoveIntoPlace(finished, target, IfTargetExists::Replace);
        if (!FolderRefusesRename(error)) return error;
    }
    const std::error_code error = WriteInPlace(
        target,
        [&finished](int fd) {
            const OpenFile from(
                qdx_sys::Open(finished.c_str(), O_RDONLY | qdx_sys::NoFollow | qdx_sys::CloseOnExec));
            return from && CopyContent(from.fd(), fd);
        },
        spareFolder);
    if (!error) RemoveQuietly(finished);
    return error;
}

std::error_code ReplaceOutput(const std::string &finished, const std::string &target) {
    if (IsWriteProtected(target)) return std::make_error_code(std::errc::permission_denied);
    qdx_sys::Status old;
    if (qdx_sys::LinkStatusOf(target.c_str(), &old) == 0 && qdx_sys::IsRegular(old))
        qdx_sys::ChangeMode(finished.c_str(), old.st_mode & 0777);
    return MoveIntoPlace(finished, target, IfTargetExists::Replace);
}

void RemoveQuietly(const std::string &path) {
    qdx_sys::Remove(path.c_str());
}

bool SaveFileAtomically(const std::string &target, std::string_view bytes, const std::string &spareFolder) {
    const std::string destination = ResolvedTarget(target);
    const auto temporary = CreateTemporaryFor(destination, destination, ".new", FreeName::Numbered);
    if (temporary) {
        return PutInPlace(*temporary, bytes, [&](const std::string &finished) {
            return ReplaceTarget(finished, destination, spareFolder);
        });
    }
    // The folder takes no new file; the file itself may still be writable.
    qdx_sys::Status old;
    return qdx_sys::LinkStatusOf(destination.c_str(), &old) == 0 && qdx_sys::IsRegular(old) &&
           !IsWriteProtected(destination) &&
           !WriteInPlace(
               destination, [bytes](int fd) { return WriteAll(fd, bytes); }, spareFolder);
}

bool ReplaceFileAt(const std::string &path, std::string_view bytes) {
    // A fresh, unforeseeable name created exclusively, so nothing planted in
    // the folder can stand in for it.
    const auto temporary = CreateFreeFile(path + '.', "", FreeName::Random, FileAccess::OwnerOnly);
    return temporary && PutInPlace(*temporary, bytes, [&path](const std::string &finished) {
               return MoveIntoPlace(finished, path, IfTargetExists::Replace);
           });
}

}  // namespace qdx
