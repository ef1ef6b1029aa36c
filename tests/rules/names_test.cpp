// The path terms and the names batch conversions give their outputs.
#include "names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each path as given, and on Windows also as Windows spells it: backslashes,
// and a drive before a path from the root ("/in/x" is also "C:\\in\\x";
// the root alone stays "\\").
std::vector<std::string> Spellings(const std::string &path) {
    std::vector<std::string> spellings = {path};
#ifdef _WIN32
    std::string windows = path;
    for (char &c : windows)
        if (c == '/') c = '\\';
    if (windows.size() > 1 && windows[0] == '\\') windows = "C:" + windows;
    spellings.push_back(windows);
#endif
    return spellings;
}

// The Windows spelling of a path, where there is one; the path elsewhere.
std::string AsHere(const std::string &path) {
    return Spellings(path).back();
}

struct NameCase {
    const char *source;
    const char *expected;
};

// Containers unpacked into a folder: the name each one gets there.
const NameCase kPlainTargets[] = {
    {"/in/page.qdx", "page.htm"},
    {"/in/page.QDX", "page.htm"},
    {"/in/x.jsz", "x.js"},
    {"/in/x.dlz", "x.dl"},
    {"/in/name.z", "name."},
    {"/in/photo.gif_z", "photo.gif"},
    {"/in/PHOTO.GIF_Z", "PHOTO.GIF"},
    {"/in/page.qdx_z", "page.qdx"},
    {"/in/x.jsz_z", "x.jsz"},
    {"/in/notes.a_zb", "notes.a_"},
    {"/in/noext", "noext.htm"},
    {"/in/my.dir/noext", "noext.htm"},
    {"/in/page.html", "page.htm"},
    {"/in/data.bin", "data.htm"},
    {"/in/page.htm", "page.htm"},
    // The letter case of the source is kept; the looked-up extension is the table's.
    {"/in/Page.JSZ", "Page.js"},
    {"relative.z_Z", "relative.z"},
};

// Plain files packed into a folder.
const NameCase kPackedTargets[] = {
    {"/in/page.htm", "page.qdx"},
    {"/in/page.html", "page.qdx"},
    {"/in/page.HTML", "page.qdx"},
    {"/in/x.js", "x.jsz"},
    {"/in/x.dl", "x.dlz"},
    {"/in/noext", "noext.z"},
    {"/in/my.dir/noext", "noext.z"},
    {"/in/photo.gif", "photo.gif_z"},
    {"/in/readme.txt", "readme.txt_z"},
    {"/in/name.z", "name.z_z"},
    {"/in/page.qdx", "page.qdx_z"},
    {"/in/Script.JS", "Script.jsz"},
};

TEST(BatchNames, ContainersUnpackToTheirPlainNames) {
    for (const auto &c : kPlainTargets)
        for (const auto &source : Spellings(c.source))
            EXPECT_EQ(qdx::PlainTargetName(source), c.expected) << source;
}

TEST(BatchNames, PlainFilesPackToTheirContainerNames) {
    for (const auto &c : kPackedTargets)
        for (const auto &source : Spellings(c.source))
            EXPECT_EQ(qdx::PackedTargetName(source), c.expected) << source;
}

TEST(BatchNames, AnHtmlPageComesBackAsHtm) {
    EXPECT_EQ(qdx::PlainTargetName(qdx::PackedTargetName("/in/page.html")), "page.htm");
}

TEST(PathTerms, ExtensionIsTakenFromTheFileNamePartOnly) {
    struct Case {
        const char *path, *extension, *noDot, *replaced, *fileName;
    };
    const Case cases[] = {
        // path              extension  no dot   replaced by ".x"    file-name part
        {"/in/page.htm", ".htm", "htm", "/in/page.x", "page.htm"},
        {"/in/a.b.c", ".c", "c", "/in/a.b.x", "a.b.c"},
        {"/in/my.dir/noext", "", "", "/in/my.dir/noext.x", "noext"},
        {"/in/name.", ".", "", "/in/name.x", "name."},
        {"/in/.hidden", ".hidden", "hidden", "/in/.x", ".hidden"},
        {"noext", "", "", "noext.x", "noext"},
        {"/in/", "", "", "/in/.x", ""},
        {"", "", "", ".x", ""},
    };
    for (const auto &c : cases) {
        for (const auto &path : Spellings(c.path)) {
            EXPECT_EQ(qdx::ExtensionOf(path), c.extension) << path;
            EXPECT_EQ(qdx::GetExtNoDot(path), c.noDot) << path;
            EXPECT_EQ(qdx::FileNamePart(path), c.fileName) << path;
        }
        EXPECT_EQ(qdx::ReplaceExtension(AsHere(c.path), ".x"), AsHere(c.replaced)) << c.path;
    }
}

TEST(PathTerms, AddBackslashAppendsOneSeparator) {
    const NameCase cases[] = {
        {"/out", "/out/"},
        {"/out/", "/out/"},
        {"/", "/"},  // a root folder gets no second one
        {"", "/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qdx::AddBackslash(AsHere(c.source)), AsHere(c.expected)) << c.source;
}

TEST(PathTerms, FilterIndexSuitsTheExtension) {
    const struct {
        const char *name;
        int index;
    } cases[] = {
        {"index.QDX", 1},         {"page.htm", 2},         {"notes.txt", 3}, {"page.html", 4},
        {"page.htm_z", 4},        {"script.jsz", 4},       {"name.", 4},     {"README", 2},
        {"/in/my.dir/README", 2}, {"/in/my.txt/x.Txt", 3},
    };
    for (const auto &c : cases) EXPECT_EQ(qdx::FilterIndexForExt(c.name), c.index) << c.name;
}

TEST(CreatableName, DropsTheTrailingDotsAFileSystemWouldDrop) {
    const NameCase cases[] = {
        {"/out/name.", "/out/name"},
        {"/out/name..", "/out/name"},
        {"name.", "name"},
        {"/out/name", "/out/name"},
        {"/out/page.htm", "/out/page.htm"},
        {"/out/a.b./c", "/out/a.b./c"},  // only the file-name part is touched
        {"/out/.", "/out/."},            // nothing but dots: kept
        {"/out/..", "/out/.."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qdx::CreatableName(AsHere(c.source)), AsHere(c.expected)) << AsHere(c.source);
}

TEST(CreatableName, AFromNameEndingInADotPacksBackToItsSource) {
    const std::string unpacked = qdx::CreatableName("/out/" + qdx::PlainTargetName("/in/name.z"));
    EXPECT_EQ(unpacked, "/out/name");
    EXPECT_EQ(qdx::PackedTargetName(unpacked), "name.z");
}

}  // namespace
