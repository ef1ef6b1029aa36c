// Safe output files: free temporaries never take an existing name, moves
// keep or replace as asked, and links at a destination are never written
// through unless a save means to follow them.
#include "output_files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_folder.h"
#ifndef _WIN32
#include "scoped_umask.h"
#endif

namespace {

using namespace qdx_test;

using FreeFileTest = TestFolder;

// Links, permission bits, owners, hard-link splitting, file size limits and
// other users exist on POSIX only: those tests are not built for Windows.
#ifndef _WIN32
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

#endif

TEST_F(FreeFileTest, AFolderThatCantHoldTheFileGivesTheReason) {
    std::error_code error;
    EXPECT_EQ(qdx::CreateFreeFile(Path("missing/page"), ".tmp", qdx::FreeName::Numbered,
                                  qdx::FileAccess::AsUmaskAllows, &error),
              std::nullopt);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

using MoveTest = TestFolder;
using SaveTest = TestFolder;

TEST_F(MoveTest, NeverReplaceKeepsWhateverHasTheName) {
    Write("file", "old");
    std::vector<std::string> targets = {"file"};
#ifndef _WIN32
    Write("victim", "mine");
    fs::create_symlink(Path("victim"), Path("link"));
    fs::create_symlink(Path("nowhere"), Path("dangling"));
    targets.insert(targets.end(), {"link", "dangling"});
#endif
    for (const std::string &target : targets) {
        Write("new", "new");
        EXPECT_EQ(qdx::MoveIntoPlace(Path("new"), Path(target), qdx::IfTargetExists::Fail),
                  std::errc::file_exists)
            << target;
        EXPECT_EQ(Read("new"), "new") << target;
    }
    EXPECT_EQ(Read("file"), "old");
#ifndef _WIN32
    EXPECT_EQ(Read("victim"), "mine");
    EXPECT_TRUE(IsLink("link") && IsLink("dangling"));
    EXPECT_FALSE(Exists("nowhere"));
#endif

    EXPECT_FALSE(qdx::MoveIntoPlace(Path("new"), Path("free"), qdx::IfTargetExists::Fail));
    EXPECT_EQ(Read("free"), "new");
    EXPECT_FALSE(Exists("new"));
}

// POSIX only, as above.
#ifndef _WIN32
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
        {"ReplaceOutput",
         [](const std::string &path, const std::string &bytes) {
             const auto made =
                 qdx::CreateFreeFile(path, ".new", qdx::FreeName::Numbered, qdx::FileAccess::AsUmaskAllows);
             return made && qdx::WriteWholeFile(*made, bytes) && !qdx::ReplaceOutput(*made, path);
         }},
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

// A conversion's output replaces whatever has its name: a second name of the
// same file (someone else's, perhaps) keeps the old bytes.
TEST_F(MoveTest, AnOutputSplitsAHardLinkInsteadOfWritingThroughIt) {
    Write("victim", "mine");
    fs::create_hard_link(Path("victim"), Path("out"));
    const auto made =
        qdx::CreateFreeFile(Path("out"), ".new", qdx::FreeName::Numbered, qdx::FileAccess::AsUmaskAllows);
    ASSERT_TRUE(made && qdx::WriteWholeFile(*made, "new"));
    ASSERT_FALSE(qdx::ReplaceOutput(*made, Path("out")));
    EXPECT_EQ(Read("out"), "new");
    EXPECT_EQ(Read("victim"), "mine");
}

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
// and its temporary is for its owner only until it takes the file's place.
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
        {"shared.htm", 0644, 022, 0600, 0644},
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

#endif

// Names of every length a folder takes can be saved: a temporary named after
// a long name is cut to fit, at a character boundary, and stays beside it.
TEST_F(SaveTest, NamesUpToTheLongestTheFolderTakesCanBeSaved) {
    for (const std::size_t length : {252u, 253u, 254u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".htm";
        Write(name, "old");
        ASSERT_TRUE(qdx::SaveFileAtomically(Path(name), "new")) << length;
        EXPECT_EQ(Read(name), "new") << length;
        ASSERT_TRUE(qdx::ReplaceFileAt(Path(name), "newer")) << length;
        EXPECT_EQ(Read(name), "newer") << length;
        EXPECT_EQ(Entries(), std::vector<std::string>{name}) << length;
        fs::remove(Path(name));
    }

    std::string accents;
    while (accents.size() < 254) accents += "\xc3\xa9";  // e acute, two bytes
    const auto temporary =
        qdx::CreateTemporaryFor(Path(accents), Path(accents), ".new", qdx::FreeName::Numbered);
    ASSERT_TRUE(temporary);
    const std::string made = fs::u8path(*temporary).filename().u8string();
    EXPECT_EQ(fs::u8path(*temporary).parent_path(), fs::u8path(root_));
    ASSERT_LE(made.size(), 255u);
    const std::string kept = made.substr(0, made.size() - 4);
    EXPECT_EQ(made.substr(kept.size()), ".new");
    EXPECT_EQ(accents.rfind(kept, 0), 0u);
    EXPECT_EQ(kept.size() % 2, 0u) << "a character was cut in two";
}

// POSIX only, as above.
#ifndef _WIN32
ino_t InodeOf(const std::string &path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Both ways a file is replaced: a save of bytes, and a finished file put in
// the target's place (the container save, batch outputs).
const struct {
    const char *how;
    bool (*save)(const std::string &target, const std::string &bytes, const std::string &spare);
} SaveWays[] = {
    {"SaveFileAtomically",
     [](const std::string &target, const std::string &bytes, const std::string &spare) {
         return qdx::SaveFileAtomically(target, bytes, spare);
     }},
    {"ReplaceTarget",
     [](const std::string &target, const std::string &bytes, const std::string &spare) {
         const auto finished = qdx::CreateTemporaryFor(target, target, ".new", qdx::FreeName::Numbered);
         const bool placed = finished && qdx::WriteWholeFile(*finished, bytes) &&
                             !qdx::ReplaceTarget(*finished, target, spare);
         if (finished && !placed) qdx::RemoveQuietly(*finished);
         return placed;
     }},
};

TEST_F(SaveTest, AFileWithMoreThanOneLinkStaysOneFile) {
    for (const auto &way : SaveWays) {
        Write("page.htm", "old");
        fs::create_hard_link(Path("page.htm"), Path("other-name.htm"));
        const ino_t inode = InodeOf(Path("page.htm"));
        ASSERT_TRUE(way.save(Path("page.htm"), "new", "")) << way.how;
        EXPECT_EQ(InodeOf(Path("page.htm")), inode) << way.how;
        EXPECT_EQ(Read("other-name.htm"), "new") << way.how;
        EXPECT_EQ(Entries(), (std::vector<std::string>{"other-name.htm", "page.htm"})) << way.how;
        fs::remove(Path("page.htm"));
        fs::remove(Path("other-name.htm"));
    }
}

// A write in place that fails puts the old bytes back and leaves no backup.
TEST_F(SaveTest, AFailedWriteInPlaceRestoresTheFile) {
    Write("page.htm", "old");
    fs::create_hard_link(Path("page.htm"), Path("other-name.htm"));
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit oldLimit;
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    struct rlimit small = oldLimit;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = qdx::SaveFileAtomically(Path("page.htm"), std::string(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(Read("other-name.htm"), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"other-name.htm", "page.htm"}));
}

// Saves by root and by other users, over files that belong to someone else.
// Root only: it makes the users' files and runs the saver as them.
class SaveAsUserTest : public TestFolder {
protected:
    static constexpr uid_t Alice = 4242, Bob = 4244;
    static constexpr gid_t Staff = 4343, BobsOwn = 4245;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make other users' files and save as them";
        TestFolder::SetUp();
        fs::permissions(root_, fs::perms::all);
        fs::create_directory(Path("spare"));
        fs::permissions(Path("spare"), fs::perms::all);
    }

    void WriteOwned(const std::string &name, mode_t mode, uid_t owner = Alice) const {
        Write(name, "old");
        ASSERT_EQ(::chown(Path(name).c_str(), owner, Staff), 0);
        ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
    }

    // Runs the saver as Bob, a member of Staff, with the spare folder or none;
    // from a copy, as Bob may not reach the build. True when it reports
    // success.
    bool SaveAsBob(const std::string &name, const std::string &bytes, bool withSpare = true) const {
        const std::string copy = root_ + ".bin";
        fs::copy_file(SAVE_AS_PATH, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(0755));
        const std::vector<std::string> arguments = {"setpriv",
                                                    "--reuid=" + std::to_string(Bob),
                                                    "--regid=" + std::to_string(BobsOwn),
                                                    "--groups=" + std::to_string(Staff),
                                                    copy,
                                                    Path(name),
                                                    bytes,
                                                    withSpare ? Path("spare") : ""};
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char *> argv;
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        fs::remove(copy);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void ExpectKept(const std::string &name, mode_t mode, const std::string &context,
                    uid_t owner = Alice) const {
        struct stat info;
        ASSERT_EQ(::lstat(Path(name).c_str(), &info), 0) << context;
        EXPECT_EQ(Read(name), "new") << context;
        EXPECT_EQ(info.st_uid, owner) << context;
        EXPECT_EQ(info.st_gid, Staff) << context;
        EXPECT_EQ(info.st_mode & 07777, mode) << context;
        EXPECT_TRUE(fs::is_empty(Path("spare"))) << context;
    }
};

TEST_F(SaveAsUserTest, RootKeepsTheOwnerGroupAndSpecialBits) {
    for (const auto &way : SaveWays) {
        for (const mode_t mode : {0644u, 02664u, 04750u}) {
            const std::string context = std::string(way.how) + " " + std::to_string(mode);
            WriteOwned("page.htm", mode);
            ASSERT_TRUE(way.save(Path("page.htm"), "new", Path("spare"))) << context;
            ExpectKept("page.htm", mode, context);
            EXPECT_EQ(Entries(), (std::vector<std::string>{"page.htm", "spare"})) << context;
            fs::remove(Path("page.htm"));
        }
    }
}

// Bob can't give a file to Alice, so the save writes her file in place;
// where the folder takes no new file of his, the backup goes to the spare
// folder and is gone afterwards. His own file keeps the group he shares.
TEST_F(SaveAsUserTest, SavesByAnotherUserKeepWhoseFileItIs) {
    fs::create_directory(Path("locked"));
    fs::permissions(Path("locked"), fs::perms(0755));
    // With nowhere to keep a backup, the file is never written in place.
    WriteOwned("locked/open.htm", 0666);
    EXPECT_FALSE(SaveAsBob("locked/open.htm", "new", /*withSpare=*/false));
    EXPECT_EQ(Read("locked/open.htm"), "old");

    const struct {
        const char *name;
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"shared.htm", Alice, 0664},
        {"setgid.htm", Alice, 02664},
        {"locked/open.htm", Alice, 0666},
        {"bobs.htm", Bob, 02640},
    };
    for (const auto &c : cases) {
        WriteOwned(c.name, c.mode, c.owner);
        ASSERT_TRUE(SaveAsBob(c.name, "new")) << c.name;
        ExpectKept(c.name, c.mode, c.name, c.owner);
    }
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"bobs.htm", "locked", "setgid.htm", "shared.htm", "spare"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("locked")), fs::directory_iterator()), 1);
}

#endif

}  // namespace
