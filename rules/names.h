// Path terms and the names the batch conversions give their outputs.
// Plain C++ (no Qt), shared by the window and qdxtool. Paths are UTF-8.
#ifndef QDX_NAMES_H
#define QDX_NAMES_H

#include <array>
#include <string>

namespace qdx {

// Characters that end a folder part: '/' here; '\\' and ':' too on Windows.
bool IsPathSeparator(char c);

// The text from the last dot of the file-name part to the end, dot included;
// empty when the file-name part holds no dot.
std::string ExtensionOf(const std::string &path);

// The extension without its leading dot, or "".
std::string GetExtNoDot(const std::string &path);

// The path up to (not including) its extension's dot, then `replacement`;
// a path without an extension gets `replacement` appended.
std::string ReplaceExtension(const std::string &path, const std::string &replacement);

// The text after the last separator.
std::string FileNamePart(const std::string &path);

// The text up to and including the last separator ("a/b/" for "a/b/c"), or
// "" when the path has none.
std::string FolderPart(const std::string &path);

// The path followed by the platform separator unless it already ends in one.
std::string AddBackslash(const std::string &path);

// Extensions forced on a save, indexed by the save dialog's filter index 1..4
// (entry 0 is unused): "qdx", "htm", "txt", "".
extern const std::array<const char *, 5> SaveExtensions;

// The save-dialog filter index (1..4) that suits a file name.
int FilterIndexForExt(const std::string &name);

// Paired by position: a packed extension and the plain one it stands for.
extern const std::array<const char *, 5> PackedExtensions;
extern const std::array<const char *, 5> PlainExtensions;

// The file name (no folder) a container unpacks to: page.qdx -> page.htm,
// photo.gif_z -> photo.gif, name.z -> "name." (see CreatableName).
std::string PlainTargetName(const std::string &source);

// The file name (no folder) a plain file packs to: page.htm -> page.qdx,
// readme.txt -> readme.txt_z, noext -> noext.z.
std::string PackedTargetName(const std::string &source);

// The name a file is really created under: a trailing dot is dropped, as the
// Windows file system does, so "out/name." becomes "out/name". A name made of
// dots only is kept.
std::string CreatableName(const std::string &path);

}  // namespace qdx

#endif
