// qdxtool from the outside: exit codes, what it prints, what it leaves on disk.
#include "container_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qdx_support::Bytes;
using qdx_support::Container;
using qdx_support::Page;

namespace {

// Runs the built qdxtool as a child process and checks its exit status, what it prints on standard
// output and error, and exactly which files it leaves. The Qdxtool fixture gives each test an
// empty folder. Start forks, moves into that folder, points the standard streams at capture files
// beside it, applies the limits and standard input the test set in its fields, and execs the tool;
// Finish reaps it and reads the captures. Inputs and expected bytes come from qdx_support's Page
// and Container. Files() lists every regular file, so a stray output or temporary shows in
// comparisons.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Bytes of a string, for comparing with file contents and Bytes values.
Bytes Text(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

class Qdxtool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name plus the process id keeps folders of test processes running at once apart;
        // anything left from an earlier run is removed first.
        dir_ = fs::temp_directory_path() /
               ("qdxtool_" + std::string(test->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Removes everything, including what a failed test left behind.
    void TearDown() override { fs::remove_all(dir_); }

    // The hidden temporary files qdxtool writes outputs into.
    std::vector<std::string> Temporaries(const fs::path &folder) const {
        // Looks only at the direct entries of folder, taken relative to the test's folder, and
        // keeps names that start with ".qdxtool-": rfind from position 0 can match only at the
        // start. The folder must exist, or the directory iterator throws.
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir_ / folder))
            if (entry.path().filename().string().rfind(".qdxtool-", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }

    // Starts qdxtool in the test's folder, its output going to files, with
    // the standard streams `closed` shut; `command` is what runs it.
    pid_t Start(const std::vector<std::string> &arguments, std::initializer_list<int> closed = {},
                const std::vector<std::string> &command = {QDXTOOL_PATH}) const {
        // Everything between fork and exec runs in the child; a failure there exits 127.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(127);
            // Its temporaries for standard input land where Files() sees them.
            ::setenv("TMPDIR", dir_.c_str(), 1);
            // Without input_, the child keeps the test's own standard input.
            if (!input_.empty()) ::dup2(::open(input_.c_str(), O_RDONLY), 0);
            // When output_ names a file such as /dev/full, standard output goes there and Finish
            // captures nothing.
            const fs::path out = output_.empty() ? OutPath() : output_;
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(ErrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            // Closing after the redirections leaves these descriptors truly shut in the tool
            // rather than pointing at the capture files.
            for (const int fd : closed) ::close(fd);
            // With RLIM_INFINITY the address-space call leaves the space unlimited, so it can
            // always be made.
            const rlimit addressSpace{addressSpace_, addressSpace_};
            const rlimit fileSize{fileSize_, fileSize_};
            if (::setrlimit(RLIMIT_AS, &addressSpace) != 0) ::_exit(127);
            // The file-size limit is set only when a test lowers it.
            if (fileSize_ != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(127);
            // command comes first (the tool itself, or a wrapper such as setpriv), then the test's
            // arguments, and the list ends with the null pointer that execvp expects.
            std::vector<char *> argv;
            for (const auto &part : command) argv.push_back(const_cast<char *>(part.c_str()));
            for (const auto &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // The parent gets the child's id at once and must pass it to Finish or FinishWithin to
        // reap it.
        return child;
    }

    // Waits for a started qdxtool; status is its exit code, or -signal.
    Result Finish(pid_t child) const {
        int status = 0;
        ::waitpid(child, &status, 0);
        Result result;
        // A normal exit gives its code; death by a signal gives the negated signal number, so
        // SIGTERM (15) gives -15, which tests compare with -SIGTERM.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        // When output_ sent standard output elsewhere, out stays empty.
        const Bytes o = output_.empty() ? Read(OutPath()) : Bytes(), e = Read(ErrPath());
        result.out.assign(o.begin(), o.end());
        result.err.assign(e.begin(), e.end());
        // The capture files go, so the next Start begins with empty ones; they sit beside the
        // folder and never appear in Files().
        fs::remove(OutPath());
        fs::remove(ErrPath());
        return result;
    }

    // Start with no closed streams and the tool itself as the command, then wait for it.
    Result Run(const std::vector<std::string> &arguments) const { return Finish(Start(arguments)); }

    // Finish, but a qdxtool still running after `limit` is killed first.
    Result FinishWithin(pid_t child, std::chrono::seconds limit) const {
        // Polls every 5 ms. WNOWAIT leaves the child unreaped, so Finish's waitpid can still
        // collect its status; info is zeroed first, and si_pid stays 0 while the child runs.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Past the deadline the child is killed, so the test sees status -SIGKILL instead of
        // hanging.
        if (info.si_pid == 0) ::kill(child, SIGKILL);
        return Finish(child);
    }

    // Runs qdxtool as the user nobody, who may create files in the test's
    // folder; from a copy, as nobody may not reach the build. Root only.
    Result RunAsNobody(const std::vector<std::string> &arguments) const {
        // The copy sits beside the test folder, not in it, so Files() never lists it.
        const fs::path copy = dir_.string() + ".bin";
        fs::copy_file(QDXTOOL_PATH, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(0755));
        // perms::all is 0777, which lets nobody create temporaries and outputs in the folder.
        fs::permissions(dir_, fs::perms::all);
        // setpriv switches the real and effective user and group to 65534 and drops the
        // supplementary groups before running the copy.
        const Result result = Finish(Start(
            arguments, {}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy.string()}));
        fs::remove(copy);
        return result;
    }

    unsigned ModeOf(const std::string &name) const {
        // perms::mask keeps only the permission bits (07777), which tests compare as octal
        // numbers.
        return static_cast<unsigned>(fs::status(dir_ / name).permissions() & fs::perms::mask);
    }

    // Beside the folder rather than inside it, so captured output never counts among the files a
    // run left.
    fs::path OutPath() const { return dir_.string() + ".stdout"; }
    fs::path ErrPath() const { return dir_.string() + ".stderr"; }

    void Write(const std::string &name, const Bytes &bytes) const {
        const fs::path path = dir_ / name;
        // Parent folders are made first, so tests can write straight into nested paths.
        fs::create_directories(path.parent_path());
        qdx_support::WriteFile(path, bytes);
    }

    Bytes Read(const fs::path &path) const {
        // Relative paths are taken from the test's folder; absolute ones, such as /proc files, are
        // read as given.
        return qdx_support::ReadFile(path.is_absolute() ? path : dir_ / path);
    }

    // symlink_status lets a link count as existing even when its target is missing.
    bool Exists(const std::string &name) const { return fs::exists(fs::symlink_status(dir_ / name)); }

    // Every file below the test's folder, relative and sorted: shows stray
    // temporaries too. Links are not files.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        // Folders are left out. is_regular_file follows links, so the is_symlink test is what
        // keeps out a link to a file. Sorting makes the list comparable with a literal.
        for (const auto &entry : fs::recursive_directory_iterator(dir_))
            if (entry.is_regular_file() && !entry.is_symlink())
                files.push_back(entry.path().lexically_relative(dir_).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path dir_;
    rlim_t addressSpace_ = RLIM_INFINITY;  // what qdxtool may map, in bytes
    rlim_t fileSize_ = RLIM_INFINITY;      // the largest file qdxtool may write, in bytes
    fs::path input_;                       // standard input ("": the test's own)
    fs::path output_;                      // standard output ("": captured in Result::out)
};

using Names = std::vector<std::string>;

TEST_F(Qdxtool, PackedFilesUnpackToTheSameBytes) {
    const struct {
        const char *name;
        std::size_t size;
        const char *packed, *unpacked;
    } cases[] = {
        {"empty.htm", 0, "empty.qdx", "empty.htm"}, {"one.js", 1, "one.jsz", "one.js"},
        {"five.dl", 5, "five.dlz", "five.dl"},      {"page.html", 4660, "page.qdx", "page.htm"},
        {"noext", 300, "noext.z", "noext"},         {"photo.gif", 2053, "photo.gif_z", "photo.gif"},
    };
    // Pack turns .htm and .html into .qdx, adds a z to .js and .dl, adds .z to a name without a
    // suffix, and adds _z to other suffixes such as .gif. Unpack reverses this, so page.html comes
    // back as page.htm. Sizes 0, 1 and 5 cover empty and tiny inputs.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain = Page(c.size);
        Write(c.name, plain);
        const Result pack = Run({"pack", "-o", "packed", c.name});
        EXPECT_EQ(pack.status, 0) << pack.err;
        // One arrow line per converted file, then a summary line with the three counts.
        EXPECT_EQ(pack.out,
                  std::string(c.name) + " ----> packed/" + c.packed + "\n1 converted, 0 skipped, 0 failed\n");
        EXPECT_EQ(pack.err, "");
        EXPECT_EQ(Read(std::string("packed/") + c.packed), Container(plain));

        const Result unpack = Run({"unpack", "-o", "unpacked", std::string("packed/") + c.packed});
        EXPECT_EQ(unpack.status, 0) << unpack.err;
        EXPECT_EQ(unpack.out, std::string("packed/") + c.packed + " ----> unpacked/" + c.unpacked +
                                  "\n1 converted, 0 skipped, 0 failed\n");
        EXPECT_EQ(Read(std::string("unpacked/") + c.unpacked), plain);
    }
}

TEST_F(Qdxtool, EachCommandSkipsTheOtherKindOfFile) {
    Write("page.htm", Page(100));
    Write("other.qdx", Container(Page(200)));
    // Pack skips a container input with a note on standard error; a skip is no failure, so the
    // exit code stays 0.
    const Result pack = Run({"pack", "page.htm", "other.qdx"});
    EXPECT_EQ(pack.status, 0);
    EXPECT_EQ(pack.out, "page.htm ----> page.qdx\n1 converted, 1 skipped, 0 failed\n");
    EXPECT_EQ(pack.err, "qdxtool: other.qdx: skipped, already a container\n");

    // With -q nothing is printed at all, though page.htm is skipped.
    const Result unpack = Run({"unpack", "-q", "page.htm", "other.qdx"});
    EXPECT_EQ(unpack.status, 0);
    EXPECT_EQ(unpack.out, "");
    EXPECT_EQ(unpack.err, "");
    EXPECT_EQ(Read("other.htm"), Page(200));
    // page.qdx comes from the earlier pack; unpack wrote only other.htm.
    EXPECT_EQ(Files(), (Names{"other.htm", "other.qdx", "page.htm", "page.qdx"}));
}

TEST_F(Qdxtool, BrokenContainersFailAndLeaveNoOutput) {
    const Bytes good = Container(Page(5000));
    // Four broken forms: only the first 100 bytes, a flipped byte inside the stream, a wrong check
    // value, and a header with no stream.
    Bytes cut(good.begin(), good.begin() + 100);
    Bytes flipped = good;
    flipped[40] ^= 0x55;
    Bytes wrongCheck = good;
    wrongCheck[good.size() - 3] ^= 0x01;  // last byte of the Adler-32, before the trailer
    Bytes noStream(good.begin(), good.begin() + qdx_support::HeaderSize);
    const struct {
        const char *name;
        Bytes bytes;
        const char *reason;
    } cases[] = {
        {"cut.qdx", cut, "stream cut short after 91 bytes"},
        {"flipped.qdx", flipped, ""},
        {"check.qdx", wrongCheck, "check value wrong (data damaged)"},
        {"header.qdx", noStream, "no compressed data"},
    };
    // For cut.qdx, 100 bytes minus the 9-byte header leaves the 91 stream bytes named in the
    // message. The flipped file's message is not fixed, so only its prefix is checked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        const Result unpack = Run({"unpack", c.name});
        EXPECT_EQ(unpack.status, 1);
        EXPECT_EQ(unpack.out, "0 converted, 0 skipped, 1 failed\n");
        const std::string prefix = std::string("qdxtool: ") + c.name + ": ";
        EXPECT_EQ(unpack.err.substr(0, prefix.size()), prefix) << unpack.err;
        if (*c.reason) {
            EXPECT_EQ(unpack.err, prefix + c.reason + "\n");
        }

        // cat fails with the same message and prints nothing, so no partial data reaches standard
        // output.
        const Result cat = Run({"cat", c.name});
        EXPECT_EQ(cat.status, 1);
        EXPECT_EQ(cat.out, "");
        EXPECT_EQ(cat.err, unpack.err);
        // With the input removed the folder must be empty: the failed run left neither an output
        // nor a temporary.
        fs::remove(dir_ / c.name);
        EXPECT_EQ(Files(), Names{});  // no output, no temporary
    }
}

TEST_F(Qdxtool, AContainerWithoutItsTrailerUnpacksLikeACompleteOne) {
    Bytes container = Container(Page(3000));
    // Drops the 2 bytes after the stream; the container is the 9 header bytes, the stream and
    // those 2 bytes, and the stream itself still ends properly.
    container.resize(container.size() - 2);
    Write("short.qdx", container);
    const Result run = Run({"unpack", "short.qdx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("short.htm"), Page(3000));
}

TEST_F(Qdxtool, LargeFilesConvertWholeWithAWarningAboutTheSizeField) {
    const Bytes big = Page(70000);
    Write("big.htm", big);
    // 70,000 does not fit 16 bits, and 70000 - 65536 = 4464 is what the header holds. Both
    // commands warn, yet convert all 70,000 bytes.
    const Result pack = Run({"pack", "big.htm"});
    EXPECT_EQ(pack.status, 0);
    EXPECT_EQ(
        pack.err,
        "qdxtool: big.htm: warning: 70,000 bytes; the header's size field holds only the low 16 bits (4,464)\n");
    EXPECT_EQ(Read("big.qdx"), Container(big));

    const Result unpack = Run({"unpack", "-o", "out", "big.qdx"});
    EXPECT_EQ(unpack.status, 0);
    EXPECT_EQ(unpack.out, "big.qdx ----> out/big.htm\n1 converted, 0 skipped, 0 failed\n");
    EXPECT_EQ(
        unpack.err,
        "qdxtool: big.qdx: warning: 70,000 bytes; the header's size field holds only the low 16 bits (4,464)\n");
    EXPECT_EQ(Read("out/big.htm"), big);

    // Half of a valid large container must fail and leave no out/cut.htm.
    Bytes cut = Read("big.qdx");
    cut.resize(cut.size() / 2);
    Write("cut.qdx", cut);
    EXPECT_EQ(Run({"unpack", "-o", "out", "cut.qdx"}).status, 1);
    EXPECT_FALSE(Exists("out/cut.htm"));
}

TEST_F(Qdxtool, OverwritingAnOutputRequiresForce) {
    Write("page.htm", Text("<html>new</html>"));
    Write("page.qdx", Text("old bytes"));
    // Without -f an existing output fails the file with exit 1 and keeps its old bytes.
    const Result refused = Run({"pack", "page.htm"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qdxtool: page.qdx: output exists (use -f to replace)\n");
    EXPECT_EQ(Read("page.qdx"), Text("old bytes"));

    const Result forced = Run({"pack", "-f", "page.htm"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(Read("page.qdx"), Container(Text("<html>new</html>")));
    // No temporary remains after the forced replace.
    EXPECT_EQ(Files(), (Names{"page.htm", "page.qdx"}));
}

// -f replaces an output, which keeps its permission bits (a new one gets what
// the umask allows), but never a file marked read-only, not even for root.
TEST_F(Qdxtool, ForcedOutputsKeepTheirPermissionsAndReadOnlyOnesStay) {
    // The umask can be read only by setting it; the old value is put back at once.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    for (const char *name : {"new.htm", "private.htm", "locked.htm"}) Write(name, Text(name));
    Write("private.qdx", Text("old"));
    fs::permissions(dir_ / "private.qdx", fs::perms(0600));
    Write("locked.qdx", Text("old"));
    fs::permissions(dir_ / "locked.qdx", fs::perms(0444));

    // The read-only output fails only its own file; the other two still convert, and the exit code
    // is 1.
    const Result run = Run({"pack", "-f", "new.htm", "private.htm", "locked.htm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "new.htm ----> new.qdx\nprivate.htm ----> private.qdx\n2 converted, 0 skipped, 1 failed\n");
    EXPECT_EQ(run.err, "qdxtool: locked.qdx: output is read-only (not replaced)\n");
    EXPECT_EQ(Read("locked.qdx"), Text("old"));
    EXPECT_EQ(ModeOf("locked.qdx"), 0444u);
    EXPECT_EQ(Read("private.qdx"), Container(Text("private.htm")));
    EXPECT_EQ(ModeOf("private.qdx"), 0600u);
    EXPECT_EQ(Read("new.qdx"), Container(Text("new.htm")));
    // A new output gets 0666 minus the umask bits, e.g. 0644 under umask 022.
    EXPECT_EQ(ModeOf("new.qdx"), 0666u & ~umask);
    EXPECT_TRUE(Temporaries(".").empty());
}

// The folder lets nobody replace root's file by renaming over it; the file
// itself does not let nobody write it, so it stays.
TEST_F(Qdxtool, AFileTheUserMayNotWriteIsNotReplaced) {
    // Changing users needs root; otherwise the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run qdxtool as another user";
    Write("page.htm", Text("<html>new</html>"));
    Write("page.qdx", Text("root's"));
    // With 0644 and root as owner, nobody may read the source and rename in the 0777 folder, but
    // may not write page.qdx.
    for (const char *name : {"page.htm", "page.qdx"}) fs::permissions(dir_ / name, fs::perms(0644));

    const Result run = RunAsNobody({"pack", "-f", "page.htm"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "0 converted, 0 skipped, 1 failed\n");
    EXPECT_EQ(run.err, "qdxtool: page.qdx: output is read-only (not replaced)\n");
    EXPECT_EQ(Read("page.qdx"), Text("root's"));

    // nobody's own file is replaced as usual.
    ASSERT_EQ(::chown((dir_ / "page.qdx").c_str(), 65534, 65534), 0);
    // Now owned by nobody, the same file is replaced with -f.
    const Result own = RunAsNobody({"pack", "-f", "page.htm"});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(Read("page.qdx"), Container(Text("<html>new</html>")));
    EXPECT_EQ(Files(), (Names{"page.htm", "page.qdx"}));
}

TEST_F(Qdxtool, SourcesAreNeverReplaced) {
    // A container called page.htm unpacks onto its own name: skipped.
    Write("page.htm", Container(Text("<html>x</html>")));
    // Unpacking this container names page.htm as its output, which is the input itself; that is a
    // skip, not a failure, so the exit code is 0.
    const Result self = Run({"unpack", "-f", "page.htm"});
    EXPECT_EQ(self.status, 0);
    EXPECT_EQ(self.err, "qdxtool: page.htm: skipped, the output would be the file itself\n");
    EXPECT_EQ(Read("page.htm"), Container(Text("<html>x</html>")));

    // x.js packs onto x.jsz, which is itself an input of the run.
    Write("x.js", Text("var a = 1;"));
    Write("x.jsz", Text("plain, not a container"));
    // x.jsz is plain, so pack takes it as an input too, making x.jsz_z. x.js's output would
    // overwrite an input of the same run, so it is refused even with -f.
    const Result other = Run({"pack", "-f", "x.js", "x.jsz"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "x.jsz ----> x.jsz_z\n1 converted, 0 skipped, 1 failed\n");
    EXPECT_EQ(other.err, "qdxtool: x.jsz: output is a file this run converts (not replaced)\n");
    EXPECT_EQ(Read("x.jsz"), Text("plain, not a container"));

    // A container left by an earlier run is no source of a pack: -f replaces it.
    Write("y.js", Text("var b = 2;"));
    Write("y.jsz", Container(Text("old")));
    // y.jsz is a container, so pack skips it as an input and it is no source; -f replaces it with
    // y.js's output, and the exit code is 0.
    const Result again = Run({"pack", "-f", "y.js", "y.jsz"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(Read("y.jsz"), Container(Text("var b = 2;")));
}

TEST_F(Qdxtool, TwoInputsWithOneOutputConvertOnlyTheFirst) {
    Write("page.htm", Text("first"));
    Write("page.html", Text("second"));
    // Both names map to page.qdx; even with two workers the first in input order wins and the
    // second fails.
    const Result run = Run({"pack", "-f", "-j", "2", "page.htm", "page.html"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "page.htm ----> page.qdx\n1 converted, 0 skipped, 1 failed\n");
    EXPECT_EQ(run.err, "qdxtool: page.qdx: also the output of page.htm\n");
    EXPECT_EQ(Read("page.qdx"), Container(Text("first")));
}

TEST_F(Qdxtool, RecursionMirrorsTheTreeUnderTheOutputFolder) {
    Write("site/index.html", Page(10));
    Write("site/js/app.js", Page(20));
    Write("site/js/lib/util.dl", Page(30));
    Write("site/img/logo.qdx", Container(Page(40)));  // already packed: skipped
    // A folder named without -r is an error.
    const Result folder = Run({"pack", "-o", "out", "site"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "qdxtool: site: is a folder (use -r to take the files in it)\n");

    // With -r the tree is rebuilt under out; the packed logo is skipped, so out/img never gets a
    // file.
    const Result run = Run({"pack", "-q", "-r", "-o", "out", "site"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Files(), (Names{"out/index.qdx", "out/js/app.jsz", "out/js/lib/util.dlz", "site/img/logo.qdx",
                              "site/index.html", "site/js/app.js", "site/js/lib/util.dl"}));
    EXPECT_EQ(Read("out/js/lib/util.dlz"), Container(Page(30)));

    // Without -o the outputs land beside their inputs, and the trailing slash on out/ does not
    // show in the printed names.
    const Result beside = Run({"unpack", "-r", "out/"});
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out,
              "out/index.qdx ----> out/index.htm\n"
              "out/js/app.jsz ----> out/js/app.js\n"
              "out/js/lib/util.dlz ----> out/js/lib/util.dl\n"
              "3 converted, 0 skipped, 0 failed\n");
}

TEST_F(Qdxtool, ParallelWorkersReportInInputOrder) {
    std::vector<std::string> arguments = {"pack", "-o", "out"};
    for (int i = 0; i < 40; ++i) {
        // Sizes vary so that workers finish out of order.
        const std::string name = "page" + std::to_string(i) + ".htm";
        // i * 7919 mod 60000 scatters the sizes: 0 bytes for page0, 7919 for page1, 3352 for
        // page8.
        Write(name, Page(static_cast<std::size_t>((i * 7919) % 60000)));
        arguments.push_back(name);
    }
    // A missing file adds one failure and one error line.
    arguments.push_back("missing.htm");
    const Result one = Run([&] {
        auto a = arguments;
        // Here -j 1 is two arguments and -j4 below is one; both forms are accepted.
        a.insert(a.begin() + 1, {"-j", "1"});
        return a;
    }());
    fs::remove_all(dir_ / "out");
    const Result four = Run([&] {
        auto a = arguments;
        a.insert(a.begin() + 1, "-j4");
        return a;
    }());
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(four.status, 1);
    // Standard output must be identical, so reports follow input order rather than finishing
    // order.
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(four.err, "qdxtool: missing.htm: no such file or folder\n");
    EXPECT_EQ(one.out.rfind("page0.htm ----> out/page0.qdx\npage1.htm ----> out/page1.qdx\n", 0), 0u);
    EXPECT_NE(one.out.find("\n40 converted, 0 skipped, 1 failed\n"), std::string::npos);
}

TEST_F(Qdxtool, ANameEndingInADotLosesTheDot) {
    Write("name.z", Container(Text("abc")));
    // Unpack removes the .z suffix whole, and pack adds it back to a name without a suffix.
    const Result unpack = Run({"unpack", "name.z"});
    EXPECT_EQ(unpack.status, 0);
    EXPECT_EQ(unpack.out, "name.z ----> name\n1 converted, 0 skipped, 0 failed\n");
    EXPECT_EQ(Read("name"), Text("abc"));
    fs::remove(dir_ / "name.z");
    EXPECT_EQ(Run({"pack", "name"}).out, "name ----> name.z\n1 converted, 0 skipped, 0 failed\n");
}

TEST_F(Qdxtool, AContainerWithoutHeaderUnpacksWhenItsStreamDecodes) {
    // No container header here, only the stream given after 40 blanks; unpack still finds it and
    // decodes "hello".
    Write("headless.qdx", qdx_support::Headerless(Bytes(40, ' '), qdx_support::ZlibStream(Text("hello"))));
    Bytes backspace = Text(std::string(40, 'a') + "\b" + std::string(40, 'b'));
    // A plain file under a .z name; it must fail rather than produce notes.
    Write("notes.z", backspace);

    const Result run = Run({"unpack", "headless.qdx", "notes.z"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "headless.qdx ----> headless.htm\n1 converted, 0 skipped, 1 failed\n");
    EXPECT_EQ(run.err, "qdxtool: notes.z: no compressed data at offset 41\n");
    EXPECT_EQ(Read("headless.htm"), Text("hello"));
    // The failed file leaves no output named notes.
    EXPECT_FALSE(Exists("notes"));
}

TEST_F(Qdxtool, ProbeInfoAndCatDescribeWithoutWriting) {
    const Bytes page = Container(Text("<html>hi</html>"));
    Write("page.qdx", page);
    Write("plain.txt", Text("just text"));
    Write("we\"ird\\name.z", Container(Bytes()));

    // Probe reports each file on its own. The missing one goes to standard error and makes the
    // exit code 1 without stopping the others.
    const Result probe = Run({"probe", "page.qdx", "plain.txt", "gone"});
    EXPECT_EQ(probe.status, 1);
    EXPECT_EQ(probe.out, "page.qdx: container, data at offset 9\nplain.txt: plain\n");
    EXPECT_EQ(probe.err, "qdxtool: gone: no such file or folder\n");

    // size_field and decoded_size are 15, the length of "<html>hi</html>". stream_length is the
    // file size minus the 9-byte header and the 2-byte trailer. file_bytes is null because the
    // name is valid UTF-8.
    const Result one = Run({"info", "--json", "page.qdx"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(
        one.out,
        "[\n  {\"file\": \"page.qdx\", \"file_bytes\": null, \"container\": true, \"intact\": true, "
        "\"probe\": 9, \"magic\": true, \"size_field\": 15, "
        "\"file_size\": " +
            std::to_string(page.size()) +
            ", \"stream_offset\": 9, \"stream_length\": " + std::to_string(page.size() - 11) +
            ", \"stream_ended\": true, "
            "\"check_value_ok\": true, \"decoded_size\": 15, \"trailer\": true, \"state\": \"complete\", "
            "\"problem\": null, \"warning\": null}\n]\n");
    Write("tab\there\xff.z", Container(Text("x")));  // a control character and a byte that is no UTF-8
    // Each name becomes a JSON string with its quotes and backslashes escaped. A byte that is no
    // UTF-8 shows as \xFF, with its backslash escaped in turn, and the raw name goes to file_bytes
    // in hex.
    const Result several = Run({"info", "--json", "plain.txt", "we\"ird\\name.z", "tab\there\xff.z"});
    // The byte that is no UTF-8 reads \xFF; file_bytes holds every byte of the name.
    EXPECT_NE(
        several.out.find("{\"file\": \"tab\\there\\\\xFF.z\", \"file_bytes\": \"7461620968657265ff2e7a\", "),
        std::string::npos)
        << several.out;
    EXPECT_EQ(several.out.rfind("[\n  {\"file\": \"plain.txt\"", 0), 0u) << several.out;
    EXPECT_NE(several.out.find(
                  "},\n  {\"file\": \"we\\\"ird\\\\name.z\", \"file_bytes\": null, \"container\": true"),
              std::string::npos)
        << several.out;
    // info lists a plain file too and marks it not_container.
    EXPECT_NE(several.out.find("\"state\": \"not_container\", \"problem\": \"not a container\""),
              std::string::npos);
    // The array closes after the last object, with no comma after it.
    EXPECT_EQ(several.out.substr(several.out.size() - 4), "}\n]\n");

    const Result text = Run({"info", "page.qdx"});
    // Without --json the same facts come as aligned text lines.
    EXPECT_NE(text.out.find("  state:         complete\n"), std::string::npos) << text.out;

    const Result cat = Run({"cat", "page.qdx"});
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, "<html>hi</html>");
    EXPECT_EQ(Run({"cat", "plain.txt"}).err, "qdxtool: plain.txt: not a container\n");
    // None of probe, info or cat wrote a file.
    EXPECT_EQ(Files(), (Names{"page.qdx", "plain.txt", "tab\there\xff.z", "we\"ird\\name.z"}));
}

// A stream that never ends: a block whose shortest codes copy 258 bytes from
// one back, so zero bytes decode to ever more zeros.
const Bytes EndlessStream = {0x78, 0x01, 0xec, 0xc1, 0x81, 0x00, 0x00, 0x00,
                             0x00, 0x80, 0xa0, 0xfd, 0xa9, 0x17, 0xa9, 0x02};

TEST_F(Qdxtool, ProbeReadsOnlyTheFirstBytes) {
    Bytes damaged = Container(Page(5000));
    damaged[40] ^= 0x55;
    Write("damaged.qdx", damaged);
    // Probe reports offset 41 from the first bytes alone, whatever the 5000 bytes after them hold.
    Write("headless.qdx", qdx_support::Headerless(Bytes(40, ' '), Bytes(5000, 0xff)));
    Write("endless.qdx", qdx_support::Wrap(EndlessStream, qdx_support::SizeFieldsOf(0), {}));
    // 3 << 30 is 3 GiB. A full decode of endless.qdx would not finish, so probe must stop after
    // the first bytes.
    fs::resize_file(dir_ / "endless.qdx", std::uintmax_t{3} << 30);  // sparse: zeros to its end

    // FinishWithin kills a probe that runs past 10 seconds, so a full read fails the test instead
    // of hanging it.
    const Result probe = FinishWithin(Start({"probe", "damaged.qdx", "headless.qdx", "endless.qdx"}),
                                      std::chrono::seconds(10));
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out,
              "damaged.qdx: container, data at offset 9\n"
              "headless.qdx: container, data at offset 41\n"
              "endless.qdx: container, data at offset 9\n");
}

// Files under /proc read as 0 bytes long, yet hold text.
TEST_F(Qdxtool, AFileWhoseSizeReadsZeroPacksWhatItHolds) {
    // Read here by the fixture, to give the expected bytes.
    const Bytes version = Read("/proc/version");
    ASSERT_FALSE(version.empty());
    // The size reads 0 while the file has content, so the tool must read to the end rather than
    // trust the size.
    ASSERT_EQ(fs::file_size("/proc/version"), 0u);
    // Names without a suffix get .z.
    const Result pack = Run({"pack", "-o", "out", "/proc/version", "/proc/cpuinfo"});
    EXPECT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out,
              "/proc/version ----> out/version.z\n/proc/cpuinfo ----> out/cpuinfo.z\n"
              "2 converted, 0 skipped, 0 failed\n");
    EXPECT_EQ(Read("out/version.z"), Container(version));
    const Result cpuinfo = Run({"cat", "out/cpuinfo.z"});
    EXPECT_EQ(cpuinfo.status, 0) << cpuinfo.err;
    EXPECT_GT(cpuinfo.out.size(), 0u);
}

// Files too large for the memory qdxtool may have fail one by one; the
// others convert, and nothing aborts.
// AddressSanitizer reserves far more address space than the limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define QDX_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QDX_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(Qdxtool, OutOfMemoryFailsTheFilesThatNeedIt) {
#ifdef QDX_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit leaves AddressSanitizer itself no memory";
#endif
    // Each large file is 24 MiB, and the whole process may map 30 MiB, so converting a large one
    // runs out of memory while the small ones still convert.
    const Bytes big(24 << 20, 'x');
    Write("big1.htm", big);
    Write("big2.htm", big);
    for (const char *name : {"a.htm", "b.htm", "c.htm"}) Write(name, Text(name));
    Write("big.qdx", Container(big));
    addressSpace_ = 30 << 20;

    // With one worker and with four, failures stay per file and the reports keep input order.
    for (const char *workers : {"1", "4"}) {
        SCOPED_TRACE(workers);
        const Result pack = Run(
            {"pack", "-f", "-j", workers, "-o", "out", "a.htm", "big1.htm", "b.htm", "big2.htm", "c.htm"});
        EXPECT_EQ(pack.status, 1) << pack.err;
        EXPECT_EQ(pack.out,
                  "a.htm ----> out/a.qdx\nb.htm ----> out/b.qdx\nc.htm ----> out/c.qdx\n"
                  "3 converted, 0 skipped, 2 failed\n");
        EXPECT_EQ(pack.err,
                  "qdxtool: big1.htm: out of memory\n"
                  "qdxtool: big2.htm: out of memory\n");
        EXPECT_EQ(Read("out/b.qdx"), Container(Text("b.htm")));
        EXPECT_FALSE(Exists("out/big1.qdx"));
    }
    // cat of the large container fails the same way and prints none of its data.
    const Result cat = Run({"cat", "big.qdx"});
    EXPECT_EQ(cat.status, 1);
    EXPECT_EQ(cat.out, "");
    EXPECT_EQ(cat.err, "qdxtool: big.qdx: out of memory\n");
}

TEST_F(Qdxtool, AnInterruptedRunLeavesNoTemporaryBehind) {
    // 24 MiB takes long enough that the temporary can be seen before the run ends.
    Write("huge.htm", Page(24 << 20));
    const pid_t child = Start({"pack", "-o", "out", "huge.htm"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 s for the output folder and a temporary inside it.
    while ((!fs::exists(dir_ / "out") || Temporaries("out").empty()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Temporaries("out").size(), 1u);
    ::kill(child, SIGTERM);
    const Result run = Finish(child);
    // The tool dies by SIGTERM itself rather than exiting, yet the temporary is gone and the out
    // folder holds no file.
    EXPECT_EQ(run.status, -SIGTERM);
    EXPECT_EQ(Files(), Names{"huge.htm"});
}

// The converted line and the size warning have nowhere to go: they must not
// land in the container the run writes.
TEST_F(Qdxtool, ClosedStandardStreamsNeverReachAnOutput) {
    const Bytes page = Page(70000);
    Write("big.htm", page);
    // open returns the lowest free descriptor. With 1 or 2 closed, the output file itself may get
    // that number, and the arrow line or the 70,000-byte warning written there would corrupt the
    // container.
    for (const int closed : {1, 2}) {
        SCOPED_TRACE(closed);
        const Result run = Finish(Start({"pack", "-f", "big.htm"}, {closed}));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Read("big.qdx"), Container(page));
    }
}

TEST_F(Qdxtool, UsageErrorsExitWithTwo) {
    // Each of these is a usage error: no command, an unknown command, no path, an unknown option,
    // zero workers, -o without a value, --json outside info, -f on probe, two files for cat, and a
    // value given to --force.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"squash", "a"},
        {"pack"},
        {"pack", "-x", "a"},
        {"pack", "-j", "0", "a"},
        {"pack", "-o"},
        {"pack", "--json", "a"},
        {"probe", "-f", "a"},
        {"cat", "a", "b"},
        {"unpack", "--force=yes", "a"},
    };
    for (const auto &arguments : cases) {
        const Result run = Run(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("\nTry 'qdxtool --help' for more information.\n"), std::string::npos)
            << run.err;
    }
    // --help after a command succeeds and prints its usage on standard output.
    const Result help = Run({"unpack", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 7), "Usage: ");
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qdxtool 1.04.7\n");
}

TEST_F(Qdxtool, AnUnusableOutputFolderFailsTheRun) {
    Write("page.htm", Text("x"));
    Write("taken", Text("a file"));
    // -o naming a plain file fails the run, and nothing is created.
    const Result run = Run({"pack", "-o", "taken", "page.htm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, 16), "qdxtool: taken: ");
    EXPECT_EQ(Files(), (Names{"page.htm", "taken"}));
}

// gzip's rule: an output may be read by no one its source hides from; a file
// it replaces keeps its narrower bits too.
TEST_F(Qdxtool, OutputsKeepTheirSourcesPermissions) {
    const struct {
        const char *command, *source, *output;
        unsigned sourceMode, oldOutputMode, expected;  // oldOutputMode 0: no output yet
    } cases[] = {
        {"pack", "a.htm", "a.qdx", 0600, 0, 0600},    {"pack", "b.htm", "b.qdx", 0640, 0, 0640},
        {"pack", "c.htm", "c.qdx", 0600, 0644, 0600}, {"pack", "d.htm", "d.qdx", 0644, 0600, 0600},
        {"unpack", "e.qdx", "e.htm", 0600, 0, 0600},  {"unpack", "f.qdx", "f.htm", 0604, 0664, 0604},
    };
    // The expected bits are the source's, narrowed by those of an old output. d.htm at 0644 over
    // an old 0600 output gives 0644 & 0600 = 0600, and f.qdx at 0604 over 0664 gives 0604.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const bool pack = std::string(c.command) == "pack";
        Write(c.source, pack ? Page(300) : Container(Page(300)));
        fs::permissions(dir_ / c.source, fs::perms(c.sourceMode));
        if (c.oldOutputMode) {
            Write(c.output, Text("old"));
            fs::permissions(dir_ / c.output, fs::perms(c.oldOutputMode));
        }
        const Result run = Run({c.command, "-f", c.source});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Read(c.output), pack ? Container(Page(300)) : Page(300));
        EXPECT_EQ(ModeOf(c.output), c.expected);
    }
    EXPECT_TRUE(Temporaries(".").empty());
}

// A link planted in a folder could lead root's recursive run to any file; one
// given by name is what the user asked for. Another run's temporaries are
// never inputs.
TEST_F(Qdxtool, RecursionSkipsLinksAndTemporariesButFollowsNamedLinks) {
    Write("secret/key.htm", Text("secret"));
    Write("secret/key.qdx", Container(Text("secret")));
    Write("site/page.htm", Text("page"));
    Write("site/.qdxtool-0123456789abcdef.tmp", Text("half"));
    fs::create_symlink("../secret/key.htm", dir_ / "site/key.htm");
    fs::create_symlink("../secret", dir_ / "site/more");
    Write("boxes/box.qdx", Container(Text("box")));
    Write("boxes/.qdxtool-0123456789abcdef.tmp", Container(Text("half")));
    fs::create_symlink("../secret/key.qdx", dir_ / "boxes/key.qdx");

    // Inside a recursive walk both links are skipped with a note and counted. The .qdxtool-
    // temporary is neither converted nor counted, so the summary reads 2 skipped.
    const Result pack = Run({"pack", "-r", "site"});
    EXPECT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out, "site/page.htm ----> site/page.qdx\n1 converted, 2 skipped, 0 failed\n");
    EXPECT_EQ(pack.err,
              "qdxtool: site/key.htm: symbolic link skipped\nqdxtool: site/more: symbolic link skipped\n");
    // Unpack treats its link the same way; its temporary, though it is a container, is left as it
    // is.
    const Result unpack = Run({"unpack", "-r", "boxes"});
    EXPECT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(unpack.out, "boxes/box.qdx ----> boxes/box.htm\n1 converted, 1 skipped, 0 failed\n");
    EXPECT_EQ(unpack.err, "qdxtool: boxes/key.qdx: symbolic link skipped\n");
    EXPECT_EQ(Files(), (Names{"boxes/.qdxtool-0123456789abcdef.tmp", "boxes/box.htm", "boxes/box.qdx",
                              "secret/key.htm", "secret/key.qdx", "site/.qdxtool-0123456789abcdef.tmp",
                              "site/page.htm", "site/page.qdx"}));

    // Named on the command line, the link is followed and the file it leads to is packed.
    const Result named = Run({"pack", "-o", "out", "site/key.htm"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(Read("out/key.qdx"), Container(Text("secret")));
}

// An output name that is a link: refused as any existing output without -f,
// replaced by the output with it; the file it leads to is never written.
TEST_F(Qdxtool, OutputsAreNeverWrittenThroughALink) {
    Write("page.htm", Text("new"));
    Write("victim", Text("victim"));
    fs::create_symlink("victim", dir_ / "page.qdx");
    // A link as output counts as existing: it is refused without -f, and the link stays.
    const Result refused = Run({"pack", "page.htm"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qdxtool: page.qdx: output exists (use -f to replace)\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "page.qdx"));

    // -f replaces the link itself with a regular file, and victim keeps its bytes.
    const Result forced = Run({"pack", "-f", "page.htm"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_FALSE(fs::is_symlink(dir_ / "page.qdx"));
    EXPECT_EQ(Read("page.qdx"), Container(Text("new")));
    EXPECT_EQ(Read("victim"), Text("victim"));
}

// A closed standard input is no empty file: packing it would make an empty
// container and call that a success.
TEST_F(Qdxtool, AFilterOnAClosedStandardInputFails) {
    const std::vector<std::vector<std::string>> commands = {
        {"pack", "-c"}, {"pack", "-c", "-"}, {"unpack", "-c"}};
    for (const auto &arguments : commands) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // With descriptor 0 closed, reading standard input, whether implicitly or through "-",
        // must fail with one message and print nothing.
        const Result run = Finish(Start(arguments, {0}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "qdxtool: standard input is closed\n");
    }
}

// Killed at random moments while two workers write temporaries: each signal
// it can catch must leave none behind. Many small files keep temporaries
// coming into being all the time.
TEST_F(Qdxtool, InterruptedParallelRunsLeaveNoTemporaries) {
    std::vector<std::string> arguments = {"pack", "-q", "-j", "2", "-o", "out"};
    for (int i = 0; i < 600; ++i) {
        const std::string name = "page" + std::to_string(i) + ".htm";
        // 600 inputs of 3000 bytes; the second Page argument varies the content.
        Write(name, Page(3000, static_cast<unsigned>(i)));
        arguments.push_back(name);
    }
    // The delay is random per run; the seed is traced so that a failure can be replayed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int leftovers = 0, killed = 0;
    for (int run = 0; run < 20; ++run) {
        fs::remove_all(dir_ / "out");
        // SIGINT, SIGTERM and SIGHUP in turn.
        const int signal = signals[run % 3];
        const pid_t child = Start(arguments);
        // Planning makes the folder; the outputs follow at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fs::exists(dir_ / "out") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Up to 100 ms after the output folder appears, while temporaries come and go.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 100000));
        ::kill(child, signal);
        const Result result = Finish(child);
        // A run may finish before the signal lands, and status 0 is then accepted.
        EXPECT_TRUE(result.status == -signal || result.status == 0) << result.status << result.err;
        if (result.status == -signal) ++killed;
        if (fs::exists(dir_ / "out")) leftovers += static_cast<int>(Temporaries("out").size());
    }
    EXPECT_EQ(leftovers, 0);
    // At least 6 of the 20 runs must really die by the signal, or the leftover count proves
    // little.
    EXPECT_GT(killed, 5) << "too few runs were interrupted to tell";
}

// Over the file size limit a write fails like any other, instead of the
// signal killing qdxtool with a partial temporary left.
TEST_F(Qdxtool, TheFileSizeLimitFailsTheFilesPastItAndLeavesNoTemporary) {
    Write("small.htm", Page(1000));
    Write("large.htm", Page(400000));
    fileSize_ = 20000;
    // large.htm comes first, so the small file converted after it shows that the run went on.
    const Result run = Run({"pack", "-o", "out", "large.htm", "small.htm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "small.htm ----> out/small.qdx\n1 converted, 0 skipped, 1 failed\n");
    EXPECT_EQ(run.err, "qdxtool: out/large.qdx: can't write the output\n");
    EXPECT_EQ(Read("out/small.qdx"), Container(Page(1000)));
    // The partial temporary of the failed write is gone.
    EXPECT_TRUE(Temporaries("out").empty());
}

TEST_F(Qdxtool, PackAndUnpackWorkAsFilters) {
    const Bytes page = Page(5000);
    Write("page.htm", page);
    Write("page.qdx", Container(page));
    // input names a file in the folder fed to standard input; expected is the whole of standard
    // output.
    const struct {
        std::vector<std::string> arguments;
        const char *input;  // standard input, or nullptr
        Bytes expected;
    } cases[] = {
        {{"pack", "-c", "page.htm"}, nullptr, Container(page)},
        {{"pack", "-c"}, "page.htm", Container(page)},
        {{"pack", "--stdout", "-"}, "page.htm", Container(page)},
        {{"unpack", "-c", "page.qdx"}, nullptr, page},
        {{"unpack", "-c"}, "page.qdx", page},
        {{"unpack", "-c", "-"}, "page.qdx", page},
        {{"cat", "page.qdx"}, nullptr, page},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // input_ is reset for each case; an empty path leaves the test's own standard input.
        input_ = c.input ? dir_ / c.input : fs::path();
        const Result run = Run(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Text(run.out), c.expected);
        EXPECT_EQ(run.err, "");
        // Filters write only to standard output. TMPDIR points into the folder, so a temporary
        // made for standard input would be listed here.
        EXPECT_EQ(Files(), (Names{"page.htm", "page.qdx"}));  // no output, no temporary
    }
}

// Nothing is written for a broken container, and an output that can't be
// written is an error, never a silent success.
TEST_F(Qdxtool, FiltersFailLoudly) {
    const Bytes good = Container(Page(5000));
    Write("page.htm", Page(5000));
    Write("page.qdx", good);
    Write("cut.qdx", Bytes(good.begin(), good.begin() + 100));
    const struct {
        std::vector<std::string> arguments;
        const char *input;    // standard input, or nullptr
        const char *output;   // "closed", "/dev/full", or nullptr (captured)
        const char *message;  // on standard error
    } cases[] = {
        {{"unpack", "-c", "cut.qdx"},
         nullptr,
         nullptr,
         "qdxtool: cut.qdx: stream cut short after 91 bytes\n"},
        {{"unpack", "-c"}, "cut.qdx", nullptr, "qdxtool: standard input: stream cut short after 91 bytes\n"},
        {{"unpack", "-c", "page.htm"}, nullptr, nullptr, "qdxtool: page.htm: not a container\n"},
        {{"unpack", "-c", "gone.qdx"}, nullptr, nullptr, "qdxtool: gone.qdx: no such file or folder\n"},
        {{"pack", "-c", "page.htm"}, nullptr, "closed", "qdxtool: standard output is closed\n"},
        {{"unpack", "-c", "page.qdx"}, nullptr, "closed", "qdxtool: standard output is closed\n"},
        {{"cat", "page.qdx"}, nullptr, "closed", "qdxtool: standard output is closed\n"},
        {{"pack", "-c"}, "page.htm", "/dev/full", "qdxtool: can't write to standard output\n"},
        {{"unpack", "-c", "page.qdx"}, nullptr, "/dev/full", "qdxtool: can't write to standard output\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        input_ = c.input ? dir_ / c.input : fs::path();
        // "closed" starts the tool with descriptor 1 shut. Any other output value replaces
        // standard output with that file, and /dev/full makes every write to it fail.
        const bool closed = c.output && std::string(c.output) == "closed";
        output_ = c.output && !closed ? c.output : "";
        const Result run = closed ? Finish(Start(c.arguments, {1})) : Run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
        // Only the inputs remain: no output or temporary, even for a broken input.
        EXPECT_EQ(Files(), (Names{"cut.qdx", "page.htm", "page.qdx"}));
    }
}

// gzip -t: silent for good files, a line for each other one, exit 1 if any.
TEST_F(Qdxtool, TestNamesEachFileThatIsNotAGoodContainer) {
    const Bytes good = Container(Page(5000));
    Bytes flipped = good;
    flipped[40] ^= 0x55;
    Write("good.qdx", good);
    Write("big.qdx", Container(Page(70000)));
    Write("empty.qdx", Container(Bytes()));
    Write("cut.qdx", Bytes(good.begin(), good.begin() + 100));
    Write("flipped.qdx", flipped);
    Write("plain.htm", Page(100));

    // The good containers pass silently, including the 70,000-byte one whose size warning pack and
    // unpack print.
    const Result clean = Run({"test", "good.qdx", "big.qdx", "empty.qdx"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");

    const Result bad = Run({"test", "good.qdx", "cut.qdx", "flipped.qdx", "plain.htm", "gone.qdx"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    // cut.qdx's line comes first and is exact; the flipped file's reason is not fixed.
    EXPECT_EQ(bad.err.rfind("qdxtool: cut.qdx: stream cut short after 91 bytes\nqdxtool: flipped.qdx: ", 0),
              0u)
        << bad.err;
    EXPECT_NE(
        bad.err.find("\nqdxtool: plain.htm: not a container\nqdxtool: gone.qdx: no such file or folder\n"),
        std::string::npos)
        << bad.err;
    // One line for each of the four bad files.
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 4);

    // info reads them all: exit 0, and says which are intact.
    const Result info = Run({"info", "--json", "good.qdx", "cut.qdx", "plain.htm"});
    EXPECT_EQ(info.status, 0);
    // Finds the next "intact" key; 10 is the key's length with its colon and space, so the value
    // starts there.
    const auto intact = [&](std::size_t from) { return info.out.find("\"intact\": ", from); };
    const std::size_t first = intact(0), second = intact(first + 1), third = intact(second + 1);
    ASSERT_NE(third, std::string::npos) << info.out;
    // good.qdx is intact; cut.qdx and the plain file are not.
    EXPECT_EQ(info.out.substr(first + 10, 4), "true");
    EXPECT_EQ(info.out.substr(second + 10, 5), "false");
    EXPECT_EQ(info.out.substr(third + 10, 5), "false");
    const Result text = Run({"info", "cut.qdx"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("  state:         broken: stream cut short after 91 bytes\n"), std::string::npos);
}

TEST_F(Qdxtool, VerboseVersionAndCommandHelp) {
    const Bytes page = Page(10000);
    Write("page.htm", page);
    const std::size_t packed = Container(page).size();
    ASSERT_TRUE(packed >= 1000 && packed < 10000);
    // Groups thousands with a comma. Adding 1000 to the remainder keeps its leading zeros, so 4321
    // gives "4,321" and 4005 gives "4,005". The range check above keeps the figure to one comma.
    const std::string grouped =
        std::to_string(packed / 1000) + "," + std::to_string(packed % 1000 + 1000).substr(1);
    char percent[16];
    // The share of the plain size saved, to one decimal: packed 4321 of 10,000 gives 56.8%.
    std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 * (1.0 - double(packed) / 10000.0));
    const std::string sizes = ": 10,000 bytes plain, " + grouped + " packed, " + percent + " saved";
    const Result pack = Run({"pack", "-v", "page.htm"});
    EXPECT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out, "page.htm ----> page.qdx" + sizes + "\n1 converted, 0 skipped, 0 failed\n");
    const Result unpack = Run({"unpack", "--verbose", "-o", "out", "page.qdx"});
    EXPECT_EQ(unpack.out, "page.qdx ----> out/page.htm" + sizes + "\n1 converted, 0 skipped, 0 failed\n");

    // -V alone and -V after a command both print the version and exit 0.
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"-V"}, {"info", "-V"}}) {
        const Result version = Run(arguments);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "qdxtool 1.04.7\n");
    }
    const Result whole = Run({"--help"});
    const Result test = Run({"test", "--help"});
    EXPECT_EQ(test.status, 0);
    EXPECT_EQ(test.out.rfind("Usage: qdxtool test [OPTIONS] PATH...\n", 0), 0u) << test.out;
    // The full help lists every command; a command's own help lists only that command.
    for (const char *command :
         {"  pack PATH", "  unpack PATH", "  probe PATH", "  info PATH", "  test PATH", "  cat FILE"}) {
        EXPECT_NE(whole.out.find(command), std::string::npos) << command;
        EXPECT_EQ(test.out.find(command) != std::string::npos, std::string(command) == "  test PATH")
            << command;
    }
    // test takes no output folder, so its help does not mention --output.
    EXPECT_EQ(test.out.find("--output"), std::string::npos);
    EXPECT_NE(Run({"pack", "-h"}).out.find("  -c, --stdout"), std::string::npos);
}

}  // namespace
