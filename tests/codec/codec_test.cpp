/*
 * Exercises the qdx codec's file routines against containers built byte by byte: a 9-byte header,
 * a zlib stream, then a 2-byte trailer. In the header, bytes 4 and 5 hold the low 16 bits of the
 * source size. The Codec fixture gives each test its own temporary folder, named from the suite,
 * the test and the process id. Pack compresses through CompressFile and checks that the result is
 * the container's length less those 11 bytes. Callback tests go through the global `seen`: Record
 * appends to it and uses its call count to decide when to ask for a stop, so ResetSeen must clear
 * it before each call.
 */
#include "container_bytes.h"
#include "qdx_unit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qdx_support::Bytes;
using qdx_support::ContainerTrailer;
using qdx_support::Header;
using qdx_support::Join;
using qdx_support::Page;
using qdx_support::Wrap;
using qdx_support::ZlibStream;

namespace {

class Codec : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("qdx_codec_") + info->test_suite_name() + "_" +
                                            info->name() + "_" + std::to_string(::getpid()));
        // The folder is emptied first, so files left by an earlier run under the same name cannot
        // leak into this test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are restored before removal so that remove_all can enter the folder
        // whatever mode it was left in. Failures go into the error_code and never fail the test.
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    std::string Write(const std::string &name, const Bytes &bytes) const {
        const std::string path = Path(name);
        qdx_support::WriteFile(path, bytes);
        return path;
    }

    static Bytes Read(const std::string &path) { return qdx_support::ReadFile(path); }

    // A container made by the codec from `plain`; returns its path.
    std::string Pack(const Bytes &plain, const std::string &name = "page.qdx") {
        const std::string source = Write(name + ".src", plain);
        const std::string target = Path(name);
        const int32_t result = CompressFile(source.c_str(), target.c_str());
        // An empty source gives result 0. Otherwise the result is the stream length, so a 264-byte
        // page gives a result equal to the container size minus 9 header and 2 trailer bytes.
        EXPECT_EQ(result, plain.empty() ? 0 : int32_t(Read(target).size() - 11));
        return target;
    }

    fs::path dir_;
};

// What a callback saw, for the tests that install one.
struct Seen {
    std::vector<int32_t> counts;
    Bytes bytes;
    int stopAt = -1;  // the chunk (0-based) whose call asks to stop
};
// The callbacks take only a buffer and a count, with no context pointer, so what they see has to
// live in a global.
Seen seen;

int32_t Record(const unsigned char *buffer, int32_t count) {
    seen.counts.push_back(count);
    seen.bytes.insert(seen.bytes.end(), buffer, buffer + count);
    // Returns -1 only on the call whose 0-based index equals stopAt. With the default of -1 no
    // call ever asks to stop.
    return static_cast<int>(seen.counts.size()) - 1 == seen.stopAt ? -1 : 0;
}

void ResetSeen(int stopAt = -1) {
    seen = Seen{};
    seen.stopAt = stopAt;
}

// Worked cases: 264 is 0x0108, so bytes 4 and 5 are 0x01 and 0x08. 70000 mod 65536 is 4464, which
// is 0x1170. 65536 wraps to 0 and gives the same header as an empty source.
TEST_F(Codec, HeaderFieldsHoldTheLow16BitsOfTheSourceSize) {
    struct Case {
        size_t size;
        Bytes header;
    } cases[] = {
        {0, {0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0x87, 0x65, 0x08}},
        {264, {0x12, 0x34, 0x00, 0x00, 0x01, 0x08, 0x87, 0x65, 0x08}},
        {2053, {0x12, 0x34, 0x00, 0x00, 0x08, 0x05, 0x87, 0x65, 0x08}},
        {4660, {0x12, 0x34, 0x00, 0x00, 0x12, 0x34, 0x87, 0x65, 0x08}},
        {65536, {0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0x87, 0x65, 0x08}},
        {70000, {0x12, 0x34, 0x00, 0x00, 0x11, 0x70, 0x87, 0x65, 0x08}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes plain = Page(c.size);
        const std::string source = Write("in", plain), target = Path("out.qdx");
        const int32_t result = CompressFile(source.c_str(), target.c_str());
        const Bytes container = Read(target);
        ASSERT_GE(container.size(), 11u);
        EXPECT_EQ(Bytes(container.begin(), container.begin() + 9), c.header);
        EXPECT_EQ(Bytes(container.end() - 2, container.end()), ContainerTrailer);
        EXPECT_EQ(result, int32_t(container.size() - 11));
        const Bytes stream(container.begin() + 9, container.end() - 2);
        // An empty source gets no zlib stream at all, only the header and trailer.
        EXPECT_EQ(stream, c.size ? ZlibStream(plain) : Bytes{});
    }
}

TEST_F(Codec, EmptySourceGivesTheElevenByteContainerAndBack) {
    const std::string container = Pack({});
    EXPECT_EQ(Read(container), Join(Header({0, 0}), ContainerTrailer));
    ResetSeen();
    // Decoding the 11-byte container succeeds with 0 bytes, writes an empty file and never calls
    // the callback.
    EXPECT_EQ(DecompressFileEx(container.c_str(), Path("back").c_str(), Record), 0);
    EXPECT_TRUE(Read(Path("back")).empty());
    EXPECT_TRUE(seen.counts.empty());
}

// Sources of 1 to 8 bytes need more room than 1.1 x n; the buffer is zlib's bound.
TEST_F(Codec, TinySourcesPackAndUnpack) {
    // The sizes 1, 5 and 8 fall in the range the comment above names; 9 and 25 lie just past it.
    for (size_t size : {1u, 5u, 8u, 9u, 25u}) {
        SCOPED_TRACE(size);
        const Bytes plain = Page(size, static_cast<unsigned>(size));
        const std::string source = Write("tiny", plain), target = Path("tiny.qdx");
        ResetSeen();
        const int32_t result = CompressFileEx(source.c_str(), target.c_str(), Record);
        const Bytes container = Read(target);
        EXPECT_GT(result, 0);
        EXPECT_EQ(container, Wrap(ZlibStream(plain), {0, unsigned(size)}));
        // The callback gets the whole stream in one call and then the 2 trailer bytes. The counts
        // add up to the container size less 9, so the header is never handed out.
        EXPECT_EQ(seen.counts, (std::vector<int32_t>{result, 2}));
        EXPECT_EQ(Bytes(seen.bytes.end() - 2, seen.bytes.end()), ContainerTrailer);
        EXPECT_EQ(DecompressFile(target.c_str(), Path("back").c_str()), int32_t(size));
        EXPECT_EQ(Read(Path("back")), plain);
    }
}

// A probe returns the index just past the first 0x08 byte within the first 129 bytes. It returns
// -1 when the path can't be opened, -2 when no marker is found, and 0 when the file starts with
// the three magic bytes. Worked cases: for 4660 the size bytes are 0x12 and 0x34, so the first
// 0x08 is at 8, giving 9. For 2053 it is at 4, giving 5. For 264 it is at 5, giving 6.
TEST_F(Codec, ProbeFindsTheFirstDataStartMarker) {
    Bytes backspaceAt40 = Page(300);
    backspaceAt40[40] = 0x08;
    Bytes markerAt129 = Page(300);
    markerAt129[129] = 0x08;
    Bytes markerAt128 = Page(300);
    markerAt128[128] = 0x08;
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        int32_t probe;
    } cases[] = {
        {Path("missing"), -1},
        {Path("folder"), -1},
        {Write("plain.htm", Page(500)), -2},
        {Write("empty", {}), -2},
        {Pack(Page(4660), "a.qdx"), 9},
        {Pack(Page(2053), "b.qdx"), 5},
        {Pack(Page(264), "c.qdx"), 6},
        {Write("backspace.txt", backspaceAt40), 41},
        {Write("late.txt", markerAt129), -2},
        {Write("edge.txt", markerAt128), 129},
        {Write("magic3", {0x12, 0x34, 0x00}), 0},
        {Write("magic2", {0x12, 0x34}), -2},
        {Write("magic_no_marker", Join(Bytes{0x12, 0x34, 0x00, 0x01}, Page(200))), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(ProbeContainer(c.path.c_str()), c.probe) << c.path;
}

TEST_F(Codec, ContainersFromOtherWritersDecodeTheSame) {
    const Bytes plain = Page(300);
    const Bytes standard = ZlibStream(plain);
    const qdx_support::SizeFields usualSplit = {0x100, 44};  // 300 as every writer splits it
    // Each case differs from the codec's own output in one respect the decoder must ignore:
    // compression level, size split, trailer, or bytes 6 to 8. Both splits add up to 300.
    struct Case {
        const char *name;
        Bytes container;
    } cases[] = {
        {"codec layout", Wrap(standard, usualSplit)},
        {"level 1", Wrap(ZlibStream(plain, 1), usualSplit)},
        {"level 9", Wrap(ZlibStream(plain, 9), usualSplit)},
        {"stored", Wrap(ZlibStream(plain, 0), usualSplit)},
        {"other size split", Wrap(standard, {45, 255})},
        {"no trailer", Wrap(standard, usualSplit, {})},
        {"other trailer", Wrap(standard, usualSplit, {0x00, 0x00, 0xFF})},
        {"bytes 6 to 8 changed", qdx_support::Overwritten(Wrap(standard, usualSplit), 6, {0, 0, 0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write("other.qdx", c.container);
        EXPECT_EQ(DecompressFile(source.c_str(), Path("out").c_str()), 300);
        EXPECT_EQ(Read(Path("out")), plain);
    }
}

// The expected result is -10000 times the low 16 bits whenever the decoded size differs from the
// size field. For 70000 that is -10000 × 4464 = -44640000. For 65536 the low bits are 0, so the
// result is -10000 × 0 = 0 even though all 65536 bytes are written.
TEST_F(Codec, SourcesOf64KiBAndMoreDecodeWhollyButFailTheSizeCheck) {
    struct Case {
        size_t size;
        int32_t result;
        int32_t chunk;  // every chunk but the last has this size
    } cases[] = {
        {4660, 4660, 4660}, {70000, -44640000, 4480}, {65536, 0, 0},  // chunk size: 6 x the container's size
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes plain = Page(c.size);
        const std::string container = Pack(plain);
        // For 65536 the chunk size is worked out as six times the container's length; the other
        // two cases give it in the table.
        const int32_t chunk = c.chunk ? c.chunk : int32_t(6 * Read(container).size());
        ResetSeen();
        EXPECT_EQ(DecompressFileEx(container.c_str(), Path("out").c_str(), Record), c.result);
        EXPECT_EQ(Read(Path("out")), plain);
        EXPECT_EQ(seen.bytes, plain);
        ASSERT_FALSE(seen.counts.empty());
        // Each call but the last must carry a full chunk.
        for (size_t i = 0; i + 1 < seen.counts.size(); ++i) EXPECT_EQ(seen.counts[i], chunk);
        EXPECT_LE(seen.counts.back(), chunk);
    }
}

TEST_F(Codec, CallbackStopEndsDecodingUnlessTheOutputIsComplete) {
    const Bytes big = Page(70000);
    const std::string bigContainer = Pack(big, "big.qdx");
    ResetSeen(0);
    // Stopping on the first chunk of the 70000-byte source ends decoding. The size code is
    // returned, and the output holds only the 4480 bytes handed out.
    EXPECT_EQ(DecompressFileEx(bigContainer.c_str(), Path("big").c_str(), Record), -44640000);
    EXPECT_EQ(seen.counts, std::vector<int32_t>{4480});
    EXPECT_EQ(Read(Path("big")), Bytes(big.begin(), big.begin() + 4480));

    const Bytes small = Page(4660);
    const std::string smallContainer = Pack(small, "small.qdx");
    ResetSeen(0);
    // The 4660-byte source decodes in one chunk, so the stop asked on that call comes after the
    // output is already complete and the result is still the full size.
    EXPECT_EQ(DecompressFileEx(smallContainer.c_str(), Path("small").c_str(), Record), 4660);
    EXPECT_EQ(Read(Path("small")), small);
}

TEST_F(Codec, CutShortOrDamagedStreamsFailWithTheSizeCode) {
    const Bytes plain = Page(20000, 7);
    const Bytes container = Read(Pack(plain));
    const Bytes cut(container.begin(), container.begin() + container.size() / 2);
    Bytes damaged = container;
    damaged[11] = 0x07;  // the first deflate block claims the reserved block type
    for (const Bytes *broken : std::vector<const Bytes *>{&cut, &damaged}) {
        const std::string source = Write("broken.qdx", *broken);
        ResetSeen();
        // The size field says 20000, so both the cut and the damaged stream give -10000 × 20000.
        EXPECT_EQ(DecompressFileEx(source.c_str(), Path("out").c_str(), Record), -10000 * 20000);
        const Bytes out = Read(Path("out"));
        // Whatever was written is exactly what the callback saw, and it is a strict prefix of the
        // source.
        EXPECT_EQ(out, seen.bytes);
        EXPECT_LT(out.size(), plain.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << "a prefix of the page";
    }
}

// A wrong Adler-32 with the right number of bytes still passes: only sizes are compared.
TEST_F(Codec, WrongAdlerWithTheRightSizePasses) {
    Bytes container = Read(Pack(Page(1000)));
    // The trailer is the last 2 bytes, so size - 3 is the last byte of the Adler-32 check value.
    container[container.size() - 3] ^= 0x01;
    const std::string source = Write("adler.qdx", container);
    EXPECT_EQ(DecompressFile(source.c_str(), Path("out").c_str()), 1000);
}

// Without a usable size field, only a properly ended stream with output counts.
TEST_F(Codec, SourcesWithoutExpectedSizeSucceedOnlyWhenTheStreamEnds) {
    // The prefix has no magic, so there is no size field. The result is then the byte count on
    // success, zlib's own code on failure, or -1 when the callback stops. A stream that decodes to
    // nothing counts as Z_BUF_ERROR.
    const Bytes plain = Page(3000, 3);
    const Bytes stream = ZlibStream(plain);
    const Bytes prefix = {'A', 'B', qdx_support::DataStartMarker};
    Bytes damaged = Join(prefix, stream);
    // Flips every bit of one byte 20 bytes into the stream.
    damaged[prefix.size() + 20] ^= 0xFF;
    struct Case {
        const char *name;
        Bytes source;
        int stopAt;
        int32_t result;
    } cases[] = {
        {"marker then stream", Join(prefix, stream, ContainerTrailer), -1, 3000},
        {"stream cut short", Join(prefix, Bytes(stream.begin(), stream.begin() + 100)), -1, Z_BUF_ERROR},
        {"damaged stream", damaged, -1, Z_DATA_ERROR},
        {"stream of nothing", Join(prefix, ZlibStream({})), -1, Z_BUF_ERROR},
        {"stop requested", Join(prefix, stream), 0, -1},
        {"magic but five bytes", {0x12, 0x34, 0x00, 0x00, 0x08}, -1, Z_BUF_ERROR},
        {"empty file", {}, -1, Z_BUF_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write("no_header", c.source);
        ResetSeen(c.stopAt);
        EXPECT_EQ(DecompressFileEx(source.c_str(), Path("out").c_str(), Record), c.result);
        EXPECT_EQ(Read(Path("out")), seen.bytes);
    }
}

// When a stream's check value is missing, the output still inside zlib after
// the last input byte must reach the file too. This 10-byte source has no
// magic, so its chunks are 60 bytes; its stream decodes to 66.
TEST_F(Codec, CutShortStreamGivesAllItsDecodableBytes) {
    // With no magic the chunk size is six times the 10-byte file, which gives 60. The two chunks
    // of 60 and 6 make up the 66 decoded bytes.
    const std::string source =
        Write("no_check", {0x9C, 0x08, 0x78, 0x9C, 0xB3, 0x27, 0x00, 0x08, 0xB3, 0x00});
    ResetSeen();
    EXPECT_EQ(DecompressFileEx(source.c_str(), Path("out").c_str(), Record), Z_BUF_ERROR);
    EXPECT_EQ(seen.counts, (std::vector<int32_t>{60, 6}));
    EXPECT_EQ(Read(Path("out")).size(), 66u);
    QdxContainerInfo info;
    // Inspecting the same file reports the stream as ended but its check value as not verified.
    ASSERT_EQ(InspectContainer(source.c_str(), &info), 0);
    EXPECT_EQ(info.decoded_size, 66);
    EXPECT_EQ(info.stream_ended, 1);
    EXPECT_EQ(info.adler_ok, 0);
}

TEST_F(Codec, OpenFailuresLeaveFilesAlone) {
    const std::string source = Write("page.htm", Page(500));
    const std::string container = Pack(Page(500), "page.qdx");
    const Bytes containerBytes = Read(container);
    fs::create_directory(Path("folder"));
    const std::string noFolder = Path("missing/out");

    // Each source failure returns -1 and creates no target file.
    EXPECT_EQ(CompressFile(Path("missing.htm").c_str(), Path("out1").c_str()), -1);
    EXPECT_EQ(DecompressFile(Path("missing.qdx").c_str(), Path("out2").c_str()), -1);
    EXPECT_EQ(CompressFile(Path("folder").c_str(), Path("out3").c_str()), -1);
    EXPECT_FALSE(fs::exists(Path("out1")) || fs::exists(Path("out2")) || fs::exists(Path("out3")));

    // A target that can't be created, is a folder, or is the source itself gives -2.
    EXPECT_EQ(CompressFile(source.c_str(), noFolder.c_str()), -2);
    EXPECT_EQ(DecompressFile(container.c_str(), noFolder.c_str()), -2);
    EXPECT_EQ(DecompressFile(container.c_str(), Path("folder").c_str()), -2);
    // A target that is the source itself would be truncated before it was read.
    EXPECT_EQ(DecompressFile(container.c_str(), container.c_str()), -2);
    EXPECT_EQ(CompressFile(container.c_str(), container.c_str()), -2);
    // After these refusals, both sources still hold their original bytes.
    EXPECT_EQ(Read(container), containerBytes);
    EXPECT_EQ(Read(source), Page(500));
}

// A full disk must not pass as success.
TEST_F(Codec, FailedWritesAreReported) {
    // Opening /dev/full succeeds, but every write to it fails for lack of space.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string source = Write("page.htm", Page(5000));
    const std::string container = Pack(Page(5000), "page.qdx");
    EXPECT_EQ(CompressFile(source.c_str(), "/dev/full"), -2);
    EXPECT_EQ(DecompressFile(container.c_str(), "/dev/full"), -2);
}

TEST_F(Codec, SourceHeldOpenForWritingByAnotherProgram) {
    const std::string source = Write("page.htm", Page(800));
    // Another handle keeps the source open for appending while it is compressed; the codec must
    // still read it.
    std::ofstream writer(source, std::ios::binary | std::ios::app);
    ASSERT_TRUE(writer.is_open());
    EXPECT_GT(CompressFile(source.c_str(), Path("page.qdx").c_str()), 0);
    // The container is likewise held open for writing while it is decoded and probed.
    std::ofstream containerWriter(Path("page.qdx"), std::ios::binary | std::ios::app);
    EXPECT_EQ(DecompressFile(Path("page.qdx").c_str(), Path("back").c_str()), 800);
    EXPECT_EQ(ProbeContainer(Path("page.qdx").c_str()), 9);
}

TEST_F(Codec, RoundTripOverRandomSizes) {
    // The fixed seed repeats the same sizes on every run. The fixed list adds the edges around
    // 65536 and its double.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<size_t> sizes(0, 200 * 1024);
    std::vector<size_t> all = {0, 1, 65535, 65536, 65537, 131072};
    for (int i = 0; i < 30; ++i) all.push_back(sizes(random));
    for (size_t size : all) {
        SCOPED_TRACE(size);
        const Bytes plain = Page(size, static_cast<unsigned>(size));
        const std::string container = Pack(plain, "round.qdx");
        const int32_t low = int32_t(size % 65536);
        EXPECT_EQ(DecompressFile(container.c_str(), Path("round").c_str()),
                  size < 65536 ? low : -10000 * low);
        EXPECT_EQ(Read(Path("round")), plain);

        QdxContainerInfo info;
        ASSERT_EQ(InspectContainer(container.c_str(), &info), 0);
        EXPECT_EQ(info.expected_size, low);
        EXPECT_EQ(info.decoded_size, int64_t(size));
        // An empty source has no stream and no trailer, so all three flags are 0 for it.
        EXPECT_EQ(info.stream_ended, size > 0);
        EXPECT_EQ(info.adler_ok, size > 0);
        EXPECT_EQ(info.has_trailer, size > 0);
        EXPECT_EQ(info.stream_length, int64_t(Read(container).size()) - 11);
    }
}

TEST_F(Codec, InspectTellsDamageFromSize) {
    const Bytes plain = Page(70000);
    const Bytes container = Read(Pack(plain));
    Bytes badAdler = container;
    badAdler.at(container.size() - 3) ^= 0x01;
    struct Case {
        const char *name;
        Bytes file;
        int32_t probe, hasMagic, ended, adlerOk, trailer;
        int64_t decoded;
    } cases[] = {
        {"complete, 64 KiB or more", container, 9, 1, 1, 1, 1, 70000},
        {"cut short", Bytes(container.begin(), container.begin() + 1000), 9, 1, 0, 0, 0, -1},
        {"wrong Adler-32", badAdler, 9, 1, 1, 0, 1, 70000},
        {"no trailer", Bytes(container.begin(), container.end() - 2), 9, 1, 1, 1, 0, 70000},
        {"plain text", Page(100), -2, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("inspect", c.file);
        QdxContainerInfo info;
        ASSERT_EQ(InspectContainer(path.c_str(), &info), 0);
        EXPECT_EQ(info.probe, c.probe);
        EXPECT_EQ(info.has_magic, c.hasMagic);
        EXPECT_EQ(info.stream_ended, c.ended);
        EXPECT_EQ(info.adler_ok, c.adlerOk);
        EXPECT_EQ(info.has_trailer, c.trailer);
        EXPECT_EQ(info.file_size, int64_t(c.file.size()));
        if (c.decoded >= 0)
            EXPECT_EQ(info.decoded_size, c.decoded);
        else
            EXPECT_GT(info.decoded_size, 0);
    }
    QdxContainerInfo info;
    // A missing file still fills info, with probe set to -1 as ProbeContainer would give.
    EXPECT_EQ(InspectContainer(Path("missing").c_str(), &info), -1);
    EXPECT_EQ(info.probe, -1);
}

TEST(CodecTexts, VersionAuthorDate) {
    EXPECT_STREQ(VersionText(), "1.04.7");
    EXPECT_STREQ(AuthorText(), "Tarvel");
    EXPECT_STREQ(ReleaseDateText(), "17th July 2004");
    // -10000 × 4464 is the code a 70000-byte source gets when its decoded size disagrees with its
    // size field.
    EXPECT_STREQ(ResultText(-10000 * 4464), "decoded size differs from the size in the header");
    EXPECT_STREQ(ResultText(-2), "target can't be created or written");
}

}  // namespace
