/*
 * Answers file-system questions through the qdx_sys layer: a file's identity, what bears a path,
 * why a source can't be read and how to make folders, with system errors turned into lower-case
 * words.
 */
#include "files.h"

#include "system_calls.h"

#include <cerrno>
#include <filesystem>

namespace qdx {

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    const auto number = qdx_sys::NumberOf(path.c_str());
    if (!number) return std::nullopt;
    return FileIdentity{number->volume, number->file};
}

PathState StateOf(const std::string &path) {
    PathState state;
    qdx_sys::Status info;
    // Any failure to get a status leaves the default state, with nothing existing there.
    if (qdx_sys::LinkStatusOf(path.c_str(), &info) != 0) return state;
    state.exists = true;
    state.folder = qdx_sys::IsFolder(info);
    state.identity = IdentityOf(path);
    return state;
}

std::string ErrorText(std::error_code error) {
    std::string text = error.message();
    // Only an ASCII capital at the start is lowered, so "Permission denied" becomes "permission
    // denied".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string SourceProblem(const std::string &path) {
    // Without waiting: a FIFO nobody writes to would hold a plain open forever.
    const int fd = qdx_sys::Open(path.c_str(), O_RDONLY | qdx_sys::NoWait | qdx_sys::CloseOnExec);
    // errno is read straight after the failed open, before Close or anything else can change it.
    if (fd < 0) return ErrorText({errno, std::generic_category()});
    qdx_sys::Status info;
    const bool regular = qdx_sys::StatusOfOpen(fd, &info) == 0 && qdx_sys::IsRegular(info);
    qdx_sys::Close(fd);
    // A regular file that opens gives no specific cause here, so the general text is used.
    return regular ? "can't be read" : "not a regular file";
}

std::optional<std::string> CreateFolders(const std::string &folder) {
    if (folder.empty()) return std::nullopt;
    std::error_code error;
    const auto path = std::filesystem::u8path(folder);
    std::filesystem::create_directories(path, error);
    if (error) return "can't create folder: " + ErrorText(error);
    // This catches a path that exists without error but is not a folder.
    if (!std::filesystem::is_directory(path, error)) return "not a folder";
    return std::nullopt;
}

}  // namespace qdx
