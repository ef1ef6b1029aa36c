/*
 * Makes, recognises and finishes the hidden temporaries that outputs are built in, and reads whole
 * inputs under a size cap. CreateTemporaryFor makes an owner-only file with a random name between
 * the prefix and suffix below, beside the destination. IsTemporaryName recognises those names, so
 * that collecting inputs can leave them out. MoveIntoPlace gives the temporary its final
 * permission bits and then renames it over the destination. ReadAll fills a vector from a
 * descriptor and stops with a message once InputLimit would be passed.
 */
#include "file_ops.h"

#include "batch_plan.h"
#include "files.h"
#include "names.h"
#include "output_files.h"

#include "system_calls.h"

#include <cerrno>

namespace qdxtool {

namespace {

// Shared by creation and IsTemporaryName; changing one without the other would let leftover
// temporaries be taken as inputs.
const char TemporaryPrefix[] = ".qdxtool-";
const char TemporarySuffix[] = ".tmp";

bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// gzip's rule: the output may be read by whom the source may be read by; a
// replaced file's narrower bits also stay, so replacing never opens it up.
qdx_sys::Mode OutputMode(const std::string &source, const std::string &to, bool replace) {
    qdx_sys::Status status;
    // The mask keeps only the permission bits. A source that can't be examined gives 0600.
    // Example: source 0644 replacing a regular file with bits 0600 gives 0644 & 0600 = 0600.
    qdx_sys::Mode mode = qdx_sys::StatusOf(source.c_str(), &status) == 0 ? status.st_mode & 0777 : 0600;
    // LinkStatusOf doesn't follow links, so a link at `to` isn't regular and its target's bits are
    // never used.
    if (replace && qdx_sys::LinkStatusOf(to.c_str(), &status) == 0 && qdx_sys::IsRegular(status))
        mode &= status.st_mode;
    return mode;
}

}  // namespace

std::string CreateTemporaryFor(const std::string &destination, std::string *error,
                               const qdx::CandidateNameHook &beforeCreating) {
    const std::string folder = qdx::FolderPart(destination);
    std::error_code failure;
    const auto path = qdx::CreateFreeFile(folder + TemporaryPrefix, TemporarySuffix, qdx::FreeName::Random,
                                          qdx::FileAccess::OwnerOnly, &failure, beforeCreating);
    if (path) return *path;
    // file_exists here means every random name tried was already taken.
    if (failure == std::errc::file_exists)
        *error = "can't find a free temporary name in " + folder;
    else
        *error = "can't create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
                 qdx::ErrorText(failure);
    return "";
}

bool IsTemporaryName(const std::string &name) {
    return name.rfind(TemporaryPrefix, 0) == 0 && EndsWith(name, TemporarySuffix);
}

bool MoveIntoPlace(const std::string &from, const std::string &to, const std::string &source, bool replace,
                   std::string *error) {
    if (replace && qdx::IsWriteProtected(to)) {
        *error = qdx::OutputWriteProtected;
        return false;
    }
    std::error_code failure;
    // The mode is set before the rename, so the output never sits under its final name with the
    // temporary's owner-only bits.
    if (qdx_sys::ChangeMode(from.c_str(), OutputMode(source, to, replace)) != 0)
        failure = std::error_code(errno, std::generic_category());
    else
        failure =
            qdx::MoveIntoPlace(from, to, replace ? qdx::IfTargetExists::Replace : qdx::IfTargetExists::Fail);
    if (!failure) return true;
    // With Fail, file_exists means something was at `to`, even something that appeared after the
    // plan.
    if (failure == std::errc::file_exists)
        *error = qdx::OutputExists;
    else
        *error = "can't create output: " + qdx::ErrorText(failure);
    return false;
}

// 2^31 − 1 = 2147483647 bytes, the largest int32_t.
const int64_t InputLimit = (int64_t{1} << 31) - 1;

std::string ReadAll(int fd, std::vector<unsigned char> *bytes) {
    unsigned char block[64 * 1024];
    for (;;) {
        const int64_t count = qdx_sys::Read(fd, block, sizeof block);
        // A read cut short by a signal is simply retried.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return "can't read: " + qdx::ErrorText({errno, std::generic_category()});
        if (count == 0) return "";
        // Checked before appending, so *bytes never passes the limit. Example: holding 2147418112
        // bytes, a further 65536 would make 2147483648, so reading stops there with the bytes so
        // far left in place.
        if (static_cast<int64_t>(bytes->size()) + count > InputLimit)
            return "too large (over 2 GiB - 1 bytes)";
        bytes->insert(bytes->end(), block, block + count);
    }
}

}  // namespace qdxtool
