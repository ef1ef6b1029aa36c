// codec_bench -- the codec's file-to-file pack and unpack against a floor: the
// same work done with zlib directly in this process (read the file, one
// compress() or the inflate() loop, write the file), producing the same bytes.
// The floor sizes its buffers as the codec must (compressBound for packing,
// ExpectedSize + 16 or 6 x the container's size for unpacking), so the ratio
// codec/floor is the codec's own overhead. UnpackContainer, the one pass that
// also judges the container (and may decode with libdeflate), is timed against
// the same floor. bench/run.sh prints the ratios.

#include "container_bytes.h"
#include "qdx_unit.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using qdx_support::Bytes;
using qdx_support::ContainerTrailer;
using qdx_support::HeaderSize;
using qdx_support::ReadFile;
using Buffer = std::unique_ptr<unsigned char[]>;

const int64_t PageSizes[] = {4 << 10, 60 << 10, 1 << 20};

// ---- plain POSIX file access for the floor ----

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

Buffer ReadWhole(const char *name, int64_t *size) {
    Fd in(open(name, O_RDONLY));
    struct stat info;
    if (in.fd < 0 || fstat(in.fd, &info) != 0) return nullptr;
    Buffer bytes(new unsigned char[info.st_size > 0 ? size_t(info.st_size) : 1]);
    int64_t done = 0;
    while (done < info.st_size) {
        const ssize_t got = read(in.fd, bytes.get() + done, size_t(info.st_size - done));
        if (got <= 0) return nullptr;
        done += got;
    }
    *size = done;
    return bytes;
}

bool WriteAll(int fd, const unsigned char *bytes, int64_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size_t(size));
        if (put <= 0) return false;
        bytes += put;
        size -= put;
    }
    return true;
}

int CreateFile(const char *name) {
    return open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

// ---- the floor ----

// Header, compress() into the same buffer, trailer; one write.
bool FloorPack(const char *source, const char *target) {
    int64_t n = 0;
    Buffer plain = ReadWhole(source, &n);
    if (!plain) return false;
    uLongf streamLength = compressBound(uLong(n));
    Buffer container(new unsigned char[HeaderSize + streamLength + ContainerTrailer.size()]);
    const auto header = qdx_support::Header(qdx_support::SizeFieldsOf(uint64_t(n)));
    std::memcpy(container.get(), header.data(), HeaderSize);
    if (n > 0 && compress(container.get() + HeaderSize, &streamLength, plain.get(), uLong(n)) != Z_OK)
        return false;
    if (n == 0) streamLength = 0;
    std::memcpy(container.get() + HeaderSize + streamLength, ContainerTrailer.data(),
                ContainerTrailer.size());
    Fd out(CreateFile(target));
    return out.fd >= 0 &&
           WriteAll(out.fd, container.get(), int64_t(HeaderSize + streamLength + ContainerTrailer.size()));
}

// The stream behind the 9-byte header, inflated chunk by chunk as the codec
// must, each chunk written as it comes.
bool FloorUnpack(const char *source, const char *target) {
    int64_t size = 0;
    Buffer container = ReadWhole(source, &size);
    if (!container || size < int64_t(HeaderSize)) return false;
    const int64_t expected = (container[3] | container[4] << 8) + container[5];
    const int64_t chunkSize = expected > 0 ? expected + 16 : 6 * size;
    Buffer chunk(new unsigned char[size_t(chunkSize)]);
    Fd out(CreateFile(target));
    if (out.fd < 0) return false;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = container.get() + HeaderSize;
    z.avail_in = uInt(size - int64_t(HeaderSize));
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = chunk.get();
        z.avail_out = uInt(chunkSize);
        result = inflate(&z, Z_NO_FLUSH);
        if (!WriteAll(out.fd, chunk.get(), chunkSize - z.avail_out)) result = Z_ERRNO;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

// ---- the files ----

std::string Folder;

std::string PagePath(int64_t size) {
    return Folder + "/page-" + std::to_string(size) + ".htm";
}
std::string ContainerPath(int64_t size) {
    return Folder + "/page-" + std::to_string(size) + ".qdx";
}
std::string OutputPath(const char *what) {
    return Folder + "/" + what;
}

// Unpacking one 64 MiB stream behind two headers: a size field of 1 makes the
// callback's chunks 17 bytes long, 65535 makes them 65551. The chunks must not
// make the work slower (bench/run.sh prints the ratio).
const int64_t TinyChunkPlainSize = 64 << 20;

std::string TinyChunkPath(int64_t sizeField) {
    return Folder + "/stream-" + std::to_string(sizeField) + ".qdx";
}

void MakeTinyChunkFiles() {
    const Bytes page = qdx_support::Page(1 << 20);
    Bytes plain;
    while (int64_t(plain.size()) < TinyChunkPlainSize) plain.insert(plain.end(), page.begin(), page.end());
    const Bytes stream = qdx_support::ZlibStream(plain);
    for (const unsigned field : {1u, 65535u})
        if (!qdx_support::WriteFile(TinyChunkPath(field),
                                    qdx_support::Wrap(stream, {field & 0xFF00, field & 0xFF}))) {
            std::perror("codec_bench: writing a container");
            std::exit(1);
        }
}

void MakeFiles() {
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qdx_codec_bench.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("codec_bench: temporary folder");
        std::exit(1);
    }
    Folder = folder;
    MakeTinyChunkFiles();
    for (int64_t size : PageSizes) {
        const Bytes page = qdx_support::Page(size_t(size));
        if (!qdx_support::WriteFile(PagePath(size), page) ||
            !qdx_support::WriteFile(ContainerPath(size), qdx_support::Container(page))) {
            std::perror("codec_bench: writing a page or its container");
            std::exit(1);
        }
    }
}

void RemoveFiles() {
    for (int64_t size : PageSizes) {
        std::remove(PagePath(size).c_str());
        std::remove(ContainerPath(size).c_str());
    }
    for (const int64_t field : {1, 65535}) std::remove(TinyChunkPath(field).c_str());
    for (const char *what :
         {"pack-codec", "pack-zlib", "unpack-codec", "unpack-one-pass", "unpack-zlib", "unpack-chunks"})
        std::remove(OutputPath(what).c_str());
    rmdir(Folder.c_str());
}

// ---- the benchmarks ----

// Each pair is timed on the same files. Once timing is done, the last output
// is checked: either container against the page's container built byte by
// byte in container_bytes.h, and what either unpacked against the page.
void PackCodec(benchmark::State &state) {
    const std::string source = PagePath(state.range(0)), target = OutputPath("pack-codec");
    for (auto _ : state) benchmark::DoNotOptimize(CompressFile(source.c_str(), target.c_str()));
    if (ReadFile(target) != ReadFile(ContainerPath(state.range(0))))
        state.SkipWithError("the codec's container differs from the expected one");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PackZlib(benchmark::State &state) {
    const std::string source = PagePath(state.range(0)), target = OutputPath("pack-zlib");
    for (auto _ : state)
        if (!FloorPack(source.c_str(), target.c_str())) state.SkipWithError("zlib pack failed");
    if (ReadFile(target) != ReadFile(ContainerPath(state.range(0))))
        state.SkipWithError("zlib's container differs from the expected one");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void UnpackCodec(benchmark::State &state) {
    const std::string source = ContainerPath(state.range(0)), target = OutputPath("unpack-codec");
    for (auto _ : state) benchmark::DoNotOptimize(DecompressFile(source.c_str(), target.c_str()));
    if (ReadFile(target) != ReadFile(PagePath(state.range(0))))
        state.SkipWithError("the codec's output differs from the page");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The one pass qdxtool unpacks with: the same output, judged as it is made.
void UnpackOnePass(benchmark::State &state) {
    const std::string source = ContainerPath(state.range(0)), target = OutputPath("unpack-one-pass");
    QdxContainerInfo info{};
    for (auto _ : state)
        benchmark::DoNotOptimize(UnpackContainer(source.c_str(), target.c_str(), nullptr, nullptr, &info));
    if (ReadFile(target) != ReadFile(PagePath(state.range(0))) || info.verdict == QDX_VERDICT_NONE)
        state.SkipWithError("the one pass's output differs from the page");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void UnpackZlib(benchmark::State &state) {
    const std::string source = ContainerPath(state.range(0)), target = OutputPath("unpack-zlib");
    for (auto _ : state)
        if (!FloorUnpack(source.c_str(), target.c_str())) state.SkipWithError("zlib unpack failed");
    if (ReadFile(target) != ReadFile(PagePath(state.range(0))))
        state.SkipWithError("zlib's output differs from the page");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

uint64_t chunkSum = 0;
int32_t SumChunk(const unsigned char *buffer, int32_t count) {
    chunkSum += buffer[0] + buffer[count - 1] + uint64_t(count);
    return 0;
}

void UnpackChunks(benchmark::State &state) {
    const std::string source = TinyChunkPath(state.range(0)), target = OutputPath("unpack-chunks");
    for (auto _ : state) benchmark::DoNotOptimize(DecompressFileEx(source.c_str(), target.c_str(), SumChunk));
    struct stat info;
    if (stat(target.c_str(), &info) != 0 || info.st_size != TinyChunkPlainSize)
        state.SkipWithError("the output is not the whole stream");
    state.SetBytesProcessed(state.iterations() * TinyChunkPlainSize);
}

void PageSizeArgs(benchmark::internal::Benchmark *b) {
    for (int64_t size : PageSizes) b->Arg(size);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(PackCodec)->Apply(PageSizeArgs);
BENCHMARK(PackZlib)->Apply(PageSizeArgs);
BENCHMARK(UnpackCodec)->Apply(PageSizeArgs);
BENCHMARK(UnpackOnePass)->Apply(PageSizeArgs);
BENCHMARK(UnpackZlib)->Apply(PageSizeArgs);
BENCHMARK(UnpackChunks)->Arg(1)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MakeFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveFiles();
    return 0;
}
