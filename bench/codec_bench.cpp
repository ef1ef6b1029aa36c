// codec_bench -- the codec's file-to-file pack and unpack against a floor: the
// same work done with zlib directly in this process (read the file, one
// compress() or the inflate() loop, write the file), producing the same bytes.
// The floor sizes its buffers as the codec must (compressBound for packing,
// ExpectedSize + 16 or 6 x the container's size for unpacking), so the ratio
// codec/floor is the codec's own overhead. bench/run.sh prints the ratios.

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
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Buffer = std::unique_ptr<unsigned char[]>;

const int HeaderSize = 9;
const unsigned char ContainerTrailer[2] = {0xDE, 0xF3};
const int64_t PageSizes[] = {4 << 10, 60 << 10, 1 << 20};

// An HTML page of exactly `size` bytes, the same on every run: a table of
// device values and paragraphs of words, which zlib packs about 4:1 like real
// pages.
std::string MakePage(size_t size) {
    static const char *const words[] = {"device",  "status",   "port", "link",   "enabled", "disabled",
                                        "address", "gateway",  "mask", "uptime", "errors",  "packets",
                                        "admin",   "password", "save", "apply",  "the",     "of",
                                        "and",     "to",       "is",   "for",    "network", "time"};
    std::mt19937 random(20040717);
    auto word = [&] { return std::string(words[random() % (sizeof words / sizeof *words)]); };
    std::string page =
        "<!DOCTYPE html>\r\n<html><head><title>Device status</title>\r\n"
        "<link rel=\"stylesheet\" href=\"style.css\"></head>\r\n<body>\r\n";
    while (page.size() < size) {
        page += "<h2>" + word() + " " + word() + "</h2>\r\n<table class=\"values\">\r\n";
        for (int row = 0; row < 8; ++row)
            page += "<tr><td class=\"name\">" + word() + " " + word() + "</td><td>" +
                    std::to_string(random() % 100000) + "</td><td><a href=\"" + word() +
                    ".htm?id=" + std::to_string(random() % 1000) + "\">" + word() + "</a></td></tr>\r\n";
        page += "</table>\r\n<p>";
        for (int w = 0; w < 40; ++w) page += word() + (w % 12 == 11 ? ".\r\n" : " ");
        page += "</p>\r\n";
    }
    page.resize(size);
    return page;
}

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
    Buffer container(new unsigned char[HeaderSize + streamLength + sizeof ContainerTrailer]);
    const unsigned low16 = unsigned(n) & 0xFFFF;
    const unsigned char header[HeaderSize] = {
        0x12, 0x34, 0x00, 0x00, (unsigned char)(low16 >> 8), (unsigned char)(low16 & 0xFF), 0x87, 0x65, 0x08};
    std::memcpy(container.get(), header, HeaderSize);
    if (n > 0 && compress(container.get() + HeaderSize, &streamLength, plain.get(), uLong(n)) != Z_OK)
        return false;
    if (n == 0) streamLength = 0;
    std::memcpy(container.get() + HeaderSize + streamLength, ContainerTrailer, sizeof ContainerTrailer);
    Fd out(CreateFile(target));
    return out.fd >= 0 && WriteAll(out.fd, container.get(),
                                   HeaderSize + int64_t(streamLength) + int64_t(sizeof ContainerTrailer));
}

// The stream behind the 9-byte header, inflated chunk by chunk as the codec
// must, each chunk written as it comes.
bool FloorUnpack(const char *source, const char *target) {
    int64_t size = 0;
    Buffer container = ReadWhole(source, &size);
    if (!container || size < HeaderSize) return false;
    const int64_t expected = (container[3] | container[4] << 8) + container[5];
    const int64_t chunkSize = expected > 0 ? expected + 16 : 6 * size;
    Buffer chunk(new unsigned char[size_t(chunkSize)]);
    Fd out(CreateFile(target));
    if (out.fd < 0) return false;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = container.get() + HeaderSize;
    z.avail_in = uInt(size - HeaderSize);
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

Bytes Load(const std::string &name) {
    int64_t size = 0;
    Buffer bytes = ReadWhole(name.c_str(), &size);
    return bytes ? Bytes(bytes.get(), bytes.get() + size) : Bytes();
}

void MakeFiles() {
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qdx_codec_bench.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("codec_bench: temporary folder");
        std::exit(1);
    }
    Folder = folder;
    for (int64_t size : PageSizes) {
        const std::string page = MakePage(size_t(size));
        Fd out(CreateFile(PagePath(size).c_str()));
        if (out.fd < 0 || !WriteAll(out.fd, reinterpret_cast<const unsigned char *>(page.data()), size)) {
            std::perror("codec_bench: writing a page");
            std::exit(1);
        }
        if (!FloorPack(PagePath(size).c_str(), ContainerPath(size).c_str())) {
            std::fprintf(stderr, "codec_bench: can't pack the %lld-byte page\n", (long long)size);
            std::exit(1);
        }
    }
}

void RemoveFiles() {
    for (int64_t size : PageSizes) {
        std::remove(PagePath(size).c_str());
        std::remove(ContainerPath(size).c_str());
    }
    for (const char *what : {"pack-codec", "pack-zlib", "unpack-codec", "unpack-zlib"})
        std::remove(OutputPath(what).c_str());
    rmdir(Folder.c_str());
}

// ---- the benchmarks ----

// Each pair is timed on the same files. Once timing is done, the last output
// is checked: the codec's container against the floor's, and what either
// unpacked against the page.
void PackCodec(benchmark::State &state) {
    const std::string source = PagePath(state.range(0)), target = OutputPath("pack-codec");
    for (auto _ : state) benchmark::DoNotOptimize(CompressFile(source.c_str(), target.c_str()));
    if (Load(target) != Load(ContainerPath(state.range(0))))
        state.SkipWithError("the codec's container differs from zlib's");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PackZlib(benchmark::State &state) {
    const std::string source = PagePath(state.range(0)), target = OutputPath("pack-zlib");
    for (auto _ : state)
        if (!FloorPack(source.c_str(), target.c_str())) state.SkipWithError("zlib pack failed");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void UnpackCodec(benchmark::State &state) {
    const std::string source = ContainerPath(state.range(0)), target = OutputPath("unpack-codec");
    for (auto _ : state) benchmark::DoNotOptimize(DecompressFile(source.c_str(), target.c_str()));
    if (Load(target) != Load(PagePath(state.range(0))))
        state.SkipWithError("the codec's output differs from the page");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void UnpackZlib(benchmark::State &state) {
    const std::string source = ContainerPath(state.range(0)), target = OutputPath("unpack-zlib");
    for (auto _ : state)
        if (!FloorUnpack(source.c_str(), target.c_str())) state.SkipWithError("zlib unpack failed");
    if (Load(target) != Load(PagePath(state.range(0))))
        state.SkipWithError("zlib's output differs from the page");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PageSizeArgs(benchmark::internal::Benchmark *b) {
    for (int64_t size : PageSizes) b->Arg(size);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(PackCodec)->Apply(PageSizeArgs);
BENCHMARK(PackZlib)->Apply(PageSizeArgs);
BENCHMARK(UnpackCodec)->Apply(PageSizeArgs);
BENCHMARK(UnpackZlib)->Apply(PageSizeArgs);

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
