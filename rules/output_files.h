// Output files that never cost the old file and never show a partial one:
// the new content goes to a free temporary beside the output, is written
// whole and checked, and is then renamed into place in one step. A file the
// rename would change (another owner, more links) is written in place behind
// a backup instead. Plain C++ over system_calls.h; paths are the bytes the file system
// takes (UTF-8 here).
#ifndef QDX_OUTPUT_FILES_H
#define QDX_OUTPUT_FILES_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qdx {

// Who may read a new file: whom the umask allows, as for any new file, or its
// owner only (a file in a folder others share).
enum class FileAccess { AsUmaskAllows, OwnerOnly };

// How CreateFreeFile finds a free name from a stem and a suffix.
enum class FreeName {
    Numbered,  // stem + suffix, then stem~1 + suffix, stem~2 + suffix, ...
    Random,    // stem + 16 random hex digits + suffix: a name no one else foresees
};

// Told each name just before CreateFreeFile tries to create it, so that a
// caller who removes its files when interrupted knows the name in time.
using CandidateNameHook = std::function<void(const std::string &name)>;

// Creates a new, empty file under a free name made of stem and suffix; a
// name too long for its folder has the file-name part of stem cut short
// (between characters). Creation is exclusive: a name held by a file, a
// folder or a link (even a dangling one) is never opened, the next name is
// tried. Returns the name created. Nothing when no file can be created:
// *error (when given) then holds why, std::errc::file_exists when every name
// tried was taken.
std::optional<std::string> CreateFreeFile(const std::string &stem, const std::string &suffix, FreeName naming,
                                          FileAccess access, std::error_code *error = nullptr,
                                          const CandidateNameHook &beforeCreating = nullptr);

// As CreateFreeFile, for the temporary that will replace target: created for
// its owner only when target exists (ReplaceTarget then gives it target's
// owner and mode), as any new file when there is none, so what is written
// into it is never readable by more people than the finished file.
std::optional<std::string> CreateTemporaryFor(const std::string &target, const std::string &stem,
                                              const std::string &suffix, FreeName naming,
                                              std::error_code *error = nullptr,
                                              const CandidateNameHook &beforeCreating = nullptr);

// Whether the file at target may not be replaced: it has no write permission
// bit at all, or this user may not write it. A file marked read-only stays so
// even for root, whom the permission bits alone would not stop. A missing
// target is not protected, and neither is a link: replacing a link leaves
// the file it leads to alone.
bool IsWriteProtected(const std::string &target);

// Writes bytes as the whole content of the existing file `path`, truncating
// it; a link at `path` is not followed. True only when every byte was
// written, flushed to the disk, and the file closed without error.
bool WriteWholeFile(const std::string &path, std::string_view bytes);

// The file a write to target really changes: a link's final target, so that
// a save through a link updates the linked file and keeps the link. A target
// that is no link, or a dangling one, is itself.
std::string ResolvedTarget(const std::string &target);

// What MoveIntoPlace does with a file that already has the new name.
enum class IfTargetExists { Replace, Fail };

// Renames `from` to `to` in one step. Replace: whatever bears the name `to`
// (a link too) is replaced, never followed. Fail: an existing `to` is never
// replaced, not even one that appears while this runs, and the result is
// std::errc::file_exists. Returns the error, or none when `from` is in place.
std::error_code MoveIntoPlace(const std::string &from, const std::string &to, IfTargetExists existing);

// Puts the finished file in the place of target so that target stays what
// it was: its owner, group, mode bits (setuid, setgid and sticky too) and
// hard links. When a rename keeps all that it is used (Replace); when it
// can't (this user may not give the file target's owner or bits, target has
// more than one link, the folder refuses the rename) target is written in
// place: a complete private backup copy first, beside target or else in
// spareFolder, then the finished content, flushed, then the backup and the
// finished file are removed. A failed write puts the old content back. A
// new file keeps the bits it was created with. A write-protected target
// (IsWriteProtected) is left as it is: std::errc::permission_denied. A link
// at target is replaced, never followed. Returns the error, or none when the
// content is in place; on an error the finished file is left to the caller.
std::error_code ReplaceTarget(const std::string &finished, const std::string &target,
                              const std::string &spareFolder = {});

// Puts a conversion's output in the place of target by a rename alone: a file
// already there (a link of any kind too) is replaced, never written through,
// and keeps only its permission bits. A write-protected target is left as it
// is: std::errc::permission_denied.
std::error_code ReplaceOutput(const std::string &finished, const std::string &target);

// Removes a file, ignoring failure.
void RemoveQuietly(const std::string &path);

// Saves bytes as target: writes them to a free temporary beside target's
// resolved file (its name plus ".new", numbered when taken), then puts that
// in place with ReplaceTarget. A writable file in a folder that takes no new
// file is written in place behind a backup in spareFolder. On failure (a
// write-protected file too) target is untouched and no temporary is left.
bool SaveFileAtomically(const std::string &target, std::string_view bytes,
                        const std::string &spareFolder = {});

// Puts bytes into a file called path, replacing whatever bore that name. The
// bytes go to a new file of a random name in the same folder, readable by its
// owner only (the folder may be shared), which is then renamed over path: a
// link someone planted at path is replaced, never followed, and path never
// shows a partial file. On failure returns false, and path and the folder are
// as they were.
bool ReplaceFileAt(const std::string &path, std::string_view bytes);

}  // namespace qdx

#endif
