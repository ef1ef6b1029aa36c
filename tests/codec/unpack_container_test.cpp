// UnpackContainer, InspectContainer's verdict and PackBytes: the one decoding
// pass must hand out exactly the bytes DecompressFile writes, judge every kind
// of container, and stream files of any layout across its read blocks.
#include "qdx_unit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "container_bytes.h"

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qdx_support;

namespace {

// Deterministic bytes for a given seed; random data leaves deflate little to shrink.
Bytes Random(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto &b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

// A container around `stream` whose size field says `size`.
Bytes WithSizeField(const Bytes &stream, int64_t size) {
    return Wrap(stream, SizeFieldsOf(uint64_t(size)));
}

Bytes Cut(Bytes bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

Bytes Head(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// XOR with 0x55 always changes the byte, turning four of its bits.
Bytes Flip(Bytes bytes, size_t at) {
    bytes[at] ^= 0x55;
    return bytes;
}

struct Collected {
    Bytes bytes;
    int calls = 0;
    int stopAt = -1;
};

// The post-increment compares the 0-based index of this call, so stopAt 1 lets the first call
// through and stops on the second.
int32_t Collect(void *context, const unsigned char *buffer, int32_t count) {
    auto *collected = static_cast<Collected *>(context);
    collected->bytes.insert(collected->bytes.end(), buffer, buffer + count);
    return collected->calls++ == collected->stopAt ? -1 : 0;
}

class UnpackContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qdx_unpack_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    std::string Write(const std::string &name, const Bytes &bytes) const {
        EXPECT_TRUE(WriteFile(Path(name), bytes));
        return Path(name);
    }

    static Bytes Read(const std::string &path) { return ReadFile(path); }

    fs::path dir_;
};

// The array is indexed by verdict, so its order must follow the enum values 0 to
// QDX_VERDICT_STOPPED; any other value gives "?". Comparing names makes a failure readable.
const char *VerdictName(int32_t verdict) {
    static const char *names[] = {"none",    "complete",  "wrapped",       "empty",  "size disagrees",
                                  "damaged", "cut short", "not container", "stopped"};
    return verdict >= 0 && verdict <= QDX_VERDICT_STOPPED ? names[verdict] : "?";
}

// Each file is decoded twice: first by DecompressFile as the reference, then by UnpackContainer.
// The target, the sink bytes, the byte count and the result must all match, and InspectContainer
// and ProbeContainer must agree with the single pass.
TEST_F(UnpackContainerTest, OnePassGivesTheDecompressorsBytesAndResultAndAVerdict) {
    const Bytes page = Page(5000);
    const Bytes big = Page(70000);
    const Bytes stream = ZlibStream(page);
    const Bytes headerless = Headerless({'<', '!', '-', '-'}, stream);
    const struct {
        const char *name;
        Bytes file;
        QdxVerdict verdict;
    } cases[] = {
        {"complete", Container(page), QDX_VERDICT_COMPLETE},
        {"no trailer", Cut(Container(page), 2), QDX_VERDICT_COMPLETE},
        {"64 KiB or more", Container(big), QDX_VERDICT_WRAPPED},
        {"exactly 64 KiB", Container(Page(65536)), QDX_VERDICT_WRAPPED},
        {"empty, with trailer", Container(Bytes{}), QDX_VERDICT_EMPTY},
        {"empty, header only", Cut(Container(Bytes{}), 2), QDX_VERDICT_EMPTY},
        {"empty stream", WithSizeField(ZlibStream(Bytes{}), 0), QDX_VERDICT_EMPTY},
        {"empty, other trailer bytes", Wrap(Bytes{}, SizeFieldsOf(0), {0x78, 0x9C}), QDX_VERDICT_EMPTY},
        {"size field says less", WithSizeField(stream, 4000), QDX_VERDICT_SIZE_DISAGREES},
        {"size field says more, 64 KiB on", WithSizeField(ZlibStream(big), 70001),
         QDX_VERDICT_SIZE_DISAGREES},
        {"deflate data flipped", Flip(Container(page), 40), QDX_VERDICT_DAMAGED},
        {"check value wrong", Flip(Container(page), Container(page).size() - 3), QDX_VERDICT_DAMAGED},
        {"zlib header wrong", Flip(Container(page), 9), QDX_VERDICT_DAMAGED},
        {"stream cut short", Cut(Container(page), 200), QDX_VERDICT_CUT_SHORT},
        {"check value cut short", Cut(Container(page), 4), QDX_VERDICT_CUT_SHORT},
        {"header only", Head(Container(page), 9), QDX_VERDICT_CUT_SHORT},
        {"header cut short", {0x12, 0x34, 0x00, 0x00, 0x08}, QDX_VERDICT_CUT_SHORT},
        {"no header, complete", headerless, QDX_VERDICT_COMPLETE},
        {"no header, cut short", Cut(headerless, 10), QDX_VERDICT_CUT_SHORT},
        {"no header, empty stream", Headerless({}, ZlibStream(Bytes{})), QDX_VERDICT_EMPTY},
        {"plain text", Page(300), QDX_VERDICT_NOT_CONTAINER},
        {"magic without marker", {0x12, 0x34, 0x00, 0x01, 0x02, 0x03, 0x04}, QDX_VERDICT_NOT_CONTAINER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write("in.qdx", c.file);
        // The reference result is kept to check info.decompress_result against it.
        const int32_t expected = DecompressFile(source.c_str(), Path("routine.out").c_str());

        Collected sunk;
        QdxContainerInfo info;
        ASSERT_EQ(UnpackContainer(source.c_str(), Path("one-pass.out").c_str(), Collect, &sunk, &info), 0);
        EXPECT_EQ(Read(Path("one-pass.out")), Read(Path("routine.out")));
        EXPECT_EQ(sunk.bytes, Read(Path("routine.out")));
        EXPECT_EQ(info.decoded_size, int64_t(sunk.bytes.size()));
        EXPECT_EQ(info.decompress_result, expected);
        EXPECT_STREQ(VerdictName(info.verdict), VerdictName(c.verdict));

        QdxContainerInfo inspected;
        ASSERT_EQ(InspectContainer(source.c_str(), &inspected), 0);
        EXPECT_EQ(inspected.verdict, info.verdict);
        EXPECT_EQ(inspected.stream_length, info.stream_length);
        EXPECT_EQ(inspected.probe, ProbeContainer(source.c_str()));
    }
}

// The pass reads 256 KiB at a time: a stream, its check value or its trailer
// split by a block edge must decode as if read at once.
TEST_F(UnpackContainerTest, BlockEdgesFallAnywhere) {
    const int64_t block = 256 * 1024;
    for (int64_t endAt : {block - 3, block - 1, block, block + 1, block + 3, block + 5}) {
        SCOPED_TRACE(endAt);
        // Stored blocks make the stream's length exact: find the size whose
        // container's check value ends at endAt.
        Bytes plain = Random(static_cast<size_t>(endAt - 9 - 11 - 25), 7);
        Bytes file;
        // Grows the input until the container, less its 2 trailer bytes, reaches endAt.
        while ((file = WithSizeField(ZlibStream(plain, 0), int64_t(plain.size()))).size() - 2 < size_t(endAt))
            plain.push_back(0x41);
        // Trims back if a step overshot, rebuilding the container each time.
        while (file.size() - 2 > size_t(endAt)) {
            plain.pop_back();
            file = WithSizeField(ZlibStream(plain, 0), int64_t(plain.size()));
        }
        ASSERT_EQ(file.size() - 2, size_t(endAt));
        const std::string source = Write("edge.qdx", file);
        Collected sunk;
        QdxContainerInfo info;
        ASSERT_EQ(UnpackContainer(source.c_str(), nullptr, Collect, &sunk, &info), 0);
        EXPECT_EQ(sunk.bytes, plain);
        // Every size here is above 65535, so the size field wraps and the verdict is WRAPPED.
        EXPECT_EQ(info.verdict, QDX_VERDICT_WRAPPED);
        EXPECT_TRUE(info.adler_ok);
        EXPECT_TRUE(info.has_trailer);
        EXPECT_EQ(info.stream_length, int64_t(file.size()) - 11);
        EXPECT_EQ(info.file_size, int64_t(file.size()));
    }
}

TEST_F(UnpackContainerTest, ASinkThatStopsEndsThePass) {
    // 600 KiB of random bytes spans several read blocks, so the sink is called more than once;
    // stopAt 1 stops it on the second call.
    const Bytes plain = Random(600 * 1024, 3);
    const std::string source = Write("big.qdx", Container(plain));
    Collected sunk;
    sunk.stopAt = 1;
    QdxContainerInfo info;
    ASSERT_EQ(UnpackContainer(source.c_str(), Path("out").c_str(), Collect, &sunk, &info), 0);
    EXPECT_EQ(sunk.calls, 2);
    EXPECT_EQ(info.verdict, QDX_VERDICT_STOPPED);
    EXPECT_EQ(Read(Path("out")), sunk.bytes);  // the target holds what was handed out, no more
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + sunk.bytes.size()), sunk.bytes);
}

TEST_F(UnpackContainerTest, FailuresLeaveNoVerdict) {
    const std::string source = Write("page.qdx", Container(Page(100)));
    QdxContainerInfo info;
    // A failure before decoding starts leaves the verdict at NONE.
    EXPECT_EQ(UnpackContainer(Path("missing").c_str(), nullptr, nullptr, nullptr, &info), QDX_ERR_SOURCE);
    EXPECT_EQ(info.verdict, QDX_VERDICT_NONE);
    EXPECT_EQ(UnpackContainer(dir_.u8string().c_str(), nullptr, nullptr, nullptr, &info), QDX_ERR_SOURCE);
    // A target equal to the source is refused, and the next check shows the source was not
    // truncated.
    EXPECT_EQ(UnpackContainer(source.c_str(), source.c_str(), nullptr, nullptr, &info), QDX_ERR_TARGET);
    EXPECT_EQ(Read(source), Container(Page(100)));
    EXPECT_EQ(UnpackContainer(source.c_str(), Path("no/such/folder").c_str(), nullptr, nullptr, &info),
              QDX_ERR_TARGET);
    EXPECT_EQ(UnpackContainer(source.c_str(), "/dev/full", nullptr, nullptr, &info), QDX_ERR_TARGET);
    EXPECT_EQ(info.verdict, QDX_VERDICT_NONE);
}

TEST_F(UnpackContainerTest, PackBytesWritesWhatCompressFileWrites) {
    // For each size, PackBytes must write the same container CompressFile writes and return the
    // same result. It hands the whole container to the sink in a single call, of length result
    // plus the container overhead.
    for (size_t size : {0, 1, 8, 5000, 70000}) {
        SCOPED_TRACE(size);
        const Bytes plain = Page(size);
        const std::string source = Write("plain", plain);
        const int32_t expected = CompressFile(source.c_str(), Path("routine.qdx").c_str());
        Collected sunk;
        EXPECT_EQ(
            PackBytes(plain.data(), int64_t(plain.size()), Path("from-memory.qdx").c_str(), Collect, &sunk),
            expected);
        EXPECT_EQ(Read(Path("from-memory.qdx")), Read(Path("routine.qdx")));
        EXPECT_EQ(sunk.bytes, Read(Path("routine.qdx")));
        EXPECT_EQ(sunk.calls, 1);
        EXPECT_EQ(sunk.bytes.size(), size_t(expected) + QDX_CONTAINER_OVERHEAD);
    }
    const Bytes plain = Page(10);
    Collected refusing;
    refusing.stopAt = 0;
    // A sink that refuses and no target file together count as a target failure.
    EXPECT_EQ(PackBytes(plain.data(), 10, nullptr, Collect, &refusing), QDX_ERR_TARGET);
    EXPECT_EQ(PackBytes(plain.data(), 10, "/dev/full", nullptr, nullptr), QDX_ERR_TARGET);
    // A null data pointer with a nonzero length is expected to give QDX_ERR_TOO_BIG.
    EXPECT_EQ(PackBytes(nullptr, 10, nullptr, nullptr, nullptr), QDX_ERR_TOO_BIG);
}

}  // namespace
