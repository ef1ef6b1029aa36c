// Safe output files: free temporaries never take an existing name, moves
// keep or replace as asked, and links at a destination are never written
// through unless a save means to follow them.
#include "output_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "scoped_umask.h"
#include "test_folder.h"

namespace {

using namespace qdx_test;

using FreeFileTest = TestFolder;

TEST_F(FreeFileTest, ATakenNameIsNeverOpenedWhateverHoldsIt) {
    Write("page.tmp", "keep");
    fs::create_symlink(Path("nowhere"), Path("page~1.tmp"));  // dangling
    fs::create_directory(Path("page~2.tmp"));

    EXPECT_EQ(
        qdx::CreateFreeFile(Path("page"), ".tmp", qdx::FreeName::Numbered, qdx::FileAccess::AsUmaskAllows),
        Path("page~3.tmp"));
    EXPECT_EQ(Read("page.tmp"), "keep");
    EXPECT_FALSE(Exists("nowhere"));
    EXPECT_EQ(Read("page~3.tmp"), "");
}

TEST_F(FreeFileTest, RandomNamesFollowTheStemAndCanBeForTheOwnerOnly) {
    const qdx_support::ScopedUmask umask(022);
    const auto shared =
        qdx::CreateFreeFile(Path(".tool-"), ".tmp", qdx::FreeName::Random, qdx::FileAccess::AsUmaskAllows);
    const auto own =
        qdx::CreateFreeFile(Path(".tool-"), ".tmp", qdx::FreeName::Random, qdx::FileAccess::OwnerOnly);
    ASSERT_TRUE(shared && own);
    EXPECT_NE(*shared, *own);
    for (const std::string &made : {*shared, *own}) {
        const std::string name = fs::path(made).filename();
        EXPECT_EQ(name.size(), std::string(".tool-.tmp").size() + 16) << name;
        EXPECT_EQ(name.rfind(".tool-", 0), 0u) << name;
    }
    EXPECT_EQ(ModeOf(fs::path(*shared).filename()), 0644u);
    EXPECT_EQ(ModeOf(fs::path(*own).filename()), 0600u);
}

TEST_F(FreeFileTest, AFolderThatCantHoldTheFileGivesTheReason) {
    std::error_code error;
    EXPECT_EQ(qdx::CreateFreeFile(Path("missing/page"), ".tmp", qdx::FreeName::Numbered,
                                  qdx::FileAccess::AsUmaskAllows, &error),
              std::nullopt);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

using MoveTest = TestFolder;

TEST_F(MoveTest, NeverReplaceKeepsWhateverHasTheName) {
    Write("victim", "mine");
    fs::create_symlink(Path("victim"), Path("link"));
    fs::create_symlink(Path("nowhere"), Path("dangling"));
    Write("file", "old");
    for (const char *target : {"file", "link", "dangling"}) {
        Write("new", "new");
        EXPECT_EQ(qdx::MoveIntoPlace(Path("new"), Path(target), qdx::IfTargetExists::Fail),
                  std::errc::file_exists)
            << target;
        EXPECT_EQ(Read("new"), "new") << target;
    }
    EXPECT_EQ(Read("file"), "old");
    EXPECT_EQ(Read("victim"), "mine");
    EXPECT_TRUE(IsLink("link") && IsLink("dangling"));
    EXPECT_FALSE(Exists("nowhere"));

    EXPECT_FALSE(qdx::MoveIntoPlace(Path("new"), Path("free"), qdx::IfTargetExists::Fail));
    EXPECT_EQ(Read("free"), "new");
    EXPECT_FALSE(Exists("new"));
}

// A link someone planted at the destination is replaced by the file itself;
// what it points at stays as it was.
TEST_F(MoveTest, ALinkAtTheDestinationIsReplacedNotWrittenThrough) {
    const struct {
        const char *how;
        bool (*put)(const std::string &path, const std::string &bytes);
    } ways[] = {
        {"MoveIntoPlace",
         [](const std::string &path, const std::string &bytes) {
             const auto made =
                 qdx::CreateFreeFile(path, ".new", qdx::FreeName::Numbered, qdx::FileAccess::AsUmaskAllows);
             return made && qdx::WriteWholeFile(*made, bytes) &&
                    !qdx::MoveIntoPlace(*made, path, qdx::IfTargetExists::Replace);
         }},
        {"ReplaceFileAt",
         [](const std::string &path, const std::string &bytes) { return qdx::ReplaceFileAt(path, bytes); }},
    };
    Write("victim", "mine");
    for (const auto &way : ways) {
        for (const char *target : {"victim", "wanted"}) {
            fs::remove(Path("out"));
            fs::create_symlink(Path(target), Path("out"));
            EXPECT_TRUE(way.put(Path("out"), "new")) << way.how;
            EXPECT_FALSE(IsLink("out")) << way.how;
            EXPECT_EQ(Read("out"), "new") << way.how;
        }
    }
    EXPECT_EQ(Read("victim"), "mine");
    EXPECT_FALSE(Exists("wanted"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"out", "victim"}));  // no temporary left
}

using SaveTest = TestFolder;

TEST_F(SaveTest, ThePreviewKindOfFileIsForItsOwnerOnly) {
    const qdx_support::ScopedUmask umask(022);
    Write("preview.htm", "old");
    fs::permissions(Path("preview.htm"), fs::perms(0644));
    ASSERT_TRUE(qdx::ReplaceFileAt(Path("preview.htm"), "<html></html>"));
    EXPECT_EQ(ModeOf("preview.htm"), 0600u);
    EXPECT_EQ(Read("preview.htm"), "<html></html>");
}

TEST_F(SaveTest, ASaveKeepsTheLinkAndThePermissionsOfTheFileItReplaces) {
    Write("real.htm", "old");
    fs::permissions(Path("real.htm"), fs::perms(0640));
    fs::create_symlink(Path("real.htm"), Path("link.htm"));

    ASSERT_TRUE(qdx::SaveFileAtomically(Path("link.htm"), "new"));
    EXPECT_TRUE(IsLink("link.htm"));
    EXPECT_EQ(Read("real.htm"), "new");
    EXPECT_EQ(ModeOf("real.htm"), 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.htm", "real.htm"}));
}

// A new file gets what the umask allows; a replaced one keeps its own bits,
// and its temporary is never more open than the file it will replace.
TEST_F(SaveTest, ANewFileGetsWhatTheUmaskAllowsAReplacedOneKeepsItsBits) {
    const struct {
        const char *name;
        int existing;  // the target's mode, or -1 for none
        mode_t umask;
        unsigned temporary;
        unsigned saved;
    } cases[] = {
        {"new.htm", -1, 027, 0640, 0640},
        {"private.htm", 0600, 0, 0600, 0600},
        {"group.htm", 0660, 077, 0600, 0660},
    };
    for (const auto &c : cases) {
        const qdx_support::ScopedUmask umask(c.umask);
        if (c.existing >= 0) {
            Write(c.name, "old");
            fs::permissions(Path(c.name), fs::perms(c.existing));
        }
        const auto temporary =
            qdx::CreateTemporaryFor(Path(c.name), Path(c.name), ".tmp", qdx::FreeName::Numbered);
        ASSERT_TRUE(temporary) << c.name;
        EXPECT_EQ(ModeOf(fs::path(*temporary).filename()), c.temporary) << c.name;
        qdx::RemoveQuietly(*temporary);

        ASSERT_TRUE(qdx::SaveFileAtomically(Path(c.name), "new")) << c.name;
        EXPECT_EQ(Read(c.name), "new") << c.name;
        EXPECT_EQ(ModeOf(c.name), c.saved) << c.name;
    }
}

// A file without any write bit stops root as well as anyone else; a link is
// replaced, never followed, so what it leads to does not matter.
TEST_F(SaveTest, WriteProtectedFilesAreNeverReplaced) {
    Write("open.htm", "old");
    Write("read-only.htm", "old");
    fs::permissions(Path("read-only.htm"), fs::perms(0444));
    Write("no-access.htm", "old");
    fs::permissions(Path("no-access.htm"), fs::perms(0));
    Write("write-only.htm", "old");
    fs::permissions(Path("write-only.htm"), fs::perms(0200));
    fs::create_symlink(Path("read-only.htm"), Path("link.htm"));
    fs::create_symlink(Path("nowhere"), Path("dangling.htm"));
    const struct {
        const char *name;
        bool isProtected;
    } cases[] = {
        {"open.htm", false}, {"read-only.htm", true}, {"no-access.htm", true}, {"write-only.htm", false},
        {"link.htm", false}, {"dangling.htm", false}, {"missing.htm", false},
    };
    for (const auto &c : cases) EXPECT_EQ(qdx::IsWriteProtected(Path(c.name)), c.isProtected) << c.name;

    for (const char *name : {"read-only.htm", "no-access.htm"}) {
        EXPECT_FALSE(qdx::SaveFileAtomically(Path(name), "new")) << name;
        Write("finished", "new");
        EXPECT_EQ(qdx::ReplaceTarget(Path("finished"), Path(name)), std::errc::permission_denied) << name;
        fs::remove(Path("finished"));
    }
    // A save through the link means the file it leads to.
    EXPECT_FALSE(qdx::SaveFileAtomically(Path("link.htm"), "new"));
    EXPECT_TRUE(IsLink("link.htm"));

    fs::permissions(Path("no-access.htm"), fs::perms(0400));
    EXPECT_EQ(Read("read-only.htm"), "old");
    EXPECT_EQ(Read("no-access.htm"), "old");
    EXPECT_EQ(ModeOf("read-only.htm"), 0444u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.htm", "link.htm", "no-access.htm", "open.htm",
                                                   "read-only.htm", "write-only.htm"}));
}

TEST_F(SaveTest, AWholeFileWriteRefusesALink) {
    Write("victim", "mine");
    fs::create_symlink(Path("victim"), Path("link"));
    EXPECT_FALSE(qdx::WriteWholeFile(Path("link"), "new"));
    EXPECT_EQ(Read("victim"), "mine");
}

}  // namespace
