/*
 * Derives file names and extensions from path text alone, never touching the file system.
 * ExtensionDot scans back from the end and stops at a separator, so a dot in a folder name is
 * never taken for an extension. The other helpers build on it and on FileNamePart. Two parallel
 * tables pair packed and plain extensions by index, and the two target-name functions map between
 * them in each direction.
 */
#include "names.h"

#include <algorithm>
#include <cctype>

namespace qdx {

// FilterIndexForExt returns indexes into this table, and only entries 1 to 3 are ever matched.
const std::array<const char *, 5> SaveExtensions = {"", "qdx", "htm", "txt", ""};
// Because the tables match by index and LookUp takes the first match, "qdx" unpacks to "htm",
// while both "htm" and "html" pack to "qdx".
const std::array<const char *, 5> PackedExtensions = {"qdx", "qdx", "jsz", "dlz", "z"};
const std::array<const char *, 5> PlainExtensions = {"htm", "html", "js", "dl", ""};

namespace {

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EqualsNoCase(const std::string &a, const std::string &b) {
    return AsciiLower(a) == AsciiLower(b);
}

// Position of the extension's dot, or npos.
std::string::size_type ExtensionDot(const std::string &path) {
    // The condition tests first and decrements second, so i runs from size-1 down to 0 and stops
    // without wrapping.
    for (auto i = path.size(); i-- > 0;) {
        if (path[i] == '.') return i;
        if (IsPathSeparator(path[i])) break;
    }
    return std::string::npos;
}

// The index in `table` of the first entry equal to `ext` (ignoring case), or -1.
int LookUp(const std::array<const char *, 5> &table, const std::string &ext) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (EqualsNoCase(ext, table[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool IsPathSeparator(char c) {
#ifdef _WIN32
    // On Windows the drive colon also ends the folder part, so "C:a.txt" has the name "a.txt".
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

std::string ExtensionOf(const std::string &path) {
    const auto dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string GetExtNoDot(const std::string &path) {
    const auto dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string ReplaceExtension(const std::string &path, const std::string &replacement) {
    const auto dot = ExtensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + replacement;
}

std::string FileNamePart(const std::string &path) {
    for (auto i = path.size(); i-- > 0;)
        if (IsPathSeparator(path[i])) return path.substr(i + 1);
    return path;
}

std::string FolderPart(const std::string &path) {
    // The folder part keeps its trailing separator: "out/a.js" gives "out/", and a bare name gives
    // "".
    return path.substr(0, path.size() - FileNamePart(path).size());
}

std::string AddBackslash(const std::string &path) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    if (!path.empty() && path.back() == separator) return path;
    return path + separator;
}

int FilterIndexForExt(const std::string &name) {
    if (ExtensionDot(name) == std::string::npos) return 2;
    const std::string ext = GetExtNoDot(name);
    for (int i = 1; i <= 3; ++i)
        if (EqualsNoCase(ext, SaveExtensions[i])) return i;
    return 4;
}

std::string PlainTargetName(const std::string &source) {
    const std::string ext = GetExtNoDot(source);
    std::string target;
    // An extension containing "_z", as PackedTargetName makes, is undone by dropping the last two
    // characters, so "a.txt_z" becomes "a.txt".
    if (!ext.empty() && AsciiLower(ext).find("_z") != std::string::npos)
        target = source.substr(0, source.size() - 2);
    else
        target = ReplaceExtension(source, ".htm");
    const int i = LookUp(PackedExtensions, ext);
    // An empty table entry leaves only a dot: "a.z" becomes "a.", and CreatableName later drops
    // that dot.
    if (i >= 0) target = ReplaceExtension(target, std::string(".") + PlainExtensions[i]);
    return FileNamePart(target);
}

std::string PackedTargetName(const std::string &source) {
    const std::string ext = GetExtNoDot(source);
    // A name with no extension gets ".z", and any other gets "_z" appended. The table below can
    // still replace it, as "a.js_z" becomes "a.jsz".
    std::string target = ext.empty() ? ReplaceExtension(source, ".z") : source + "_z";
    const int i = LookUp(PlainExtensions, ext);
    if (i >= 0) target = ReplaceExtension(target, std::string(".") + PackedExtensions[i]);
    return FileNamePart(target);
}

std::string CreatableName(const std::string &path) {
    const std::string name = FileNamePart(path);
    const auto kept = name.find_last_not_of('.');
    // A name made only of dots is returned unchanged. Otherwise the trailing dots are cut, so
    // "out/a." becomes "out/a".
    if (kept == std::string::npos) return path;
    return path.substr(0, path.size() - name.size() + kept + 1);
}

}  // namespace qdx
