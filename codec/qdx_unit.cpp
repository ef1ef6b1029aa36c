/*
 * Implements the C entry points of the container codec. Packing builds a whole container in
 * memory: StartContainer sizes the buffer and writes the header, CompressInto fills the stream,
 * EndContainer appends the trailer right after the bytes the stream used, and WriteContainer sends
 * it all in one write. Because the trailer's place depends on the stream length, these four must
 * run in that order. Unpacking, decompressing and inspecting all open the source and run
 * RunDecodePass, in WholeFile or Streaming mode. They then turn its report into a result code or a
 * QdxContainerInfo.
 */
#include "qdx_unit.h"

#include <zlib.h>

#include <cstring>

#include "codec_files.h"
#include "container_format.h"
#include "decode_pass.h"
#include "qdx_version.h"

using namespace qdx_codec;

namespace {

// A container being made in memory: header, stream and trailer leave in one write.
struct PackedContainer {
    // Holds the header, room for `bound` stream bytes and the trailer, in one owned allocation.
    Buffer bytes;
    uLong bound = 0;  // room for the stream
    uLongf streamLength = 0;
    unsigned char *stream() const { return bytes.get() + HeaderSize; }
    // Counts only the stream bytes actually used, so a 100-byte stream gives header plus trailer
    // plus 100.
    size_t length() const { return HeaderSize + streamLength + TrailerSize; }
};

// Allocates the container for a source of n bytes and writes its header.
// compressBound is what zlib may need; a smaller buffer fails on short or
// incompressible sources.
int32_t StartContainer(int64_t n, PackedContainer *container) {
    if (n > MaxBufferSize) return QDX_ERR_TOO_BIG;
    container->bound = compressBound(static_cast<uLong>(n));
    const int64_t room = HeaderSize + static_cast<int64_t>(container->bound) + TrailerSize;
    // compressBound exceeds n, so the total can pass the limit even when n itself fits.
    if (room > MaxBufferSize) return QDX_ERR_TOO_BIG;
    container->bytes = Allocate(room);
    if (!container->bytes) return QDX_ERR_TOO_BIG;
    BuildHeader(n, container->bytes.get());
    return 0;
}

// Compresses n bytes into the container's stream. Returns the stream length,
// or zlib's error code (the stream is then empty).
int32_t CompressInto(PackedContainer &container, const unsigned char *plain, int64_t n) {
    // compress() reads destLen as the room it may fill and writes back the length it produced.
    container.streamLength = container.bound;
    const int zlibResult =
        compress(container.stream(), &container.streamLength, plain, static_cast<uLong>(n));
    // With the length zeroed, EndContainer puts the trailer right after the header, so a failed
    // pack leaves only header and trailer.
    if (zlibResult != Z_OK) container.streamLength = 0;
    return zlibResult == Z_OK ? static_cast<int32_t>(container.streamLength) : zlibResult;
}

void EndContainer(PackedContainer &container) {
    // Goes at the end of the used stream, not at the end of the buffer.
    std::memcpy(container.stream() + container.streamLength, ContainerTrailer, sizeof ContainerTrailer);
}

bool WriteContainer(File &out, const PackedContainer &container) {
    const bool written = qdx_sys::WriteAll(out.get(), container.bytes.get(), container.length());
    // Finish runs even after a failed write so the target is still closed; success needs both.
    return Finish(out) && written;
}

}  // namespace

extern "C" {

int32_t CompressFileEx(const char *source, const char *target, ChunkCallback callback) {
    Source in;
    if (!OpenSource(source, &in)) return QDX_ERR_SOURCE;
    File out = CreateTarget(in, target);
    if (!out) return QDX_ERR_TARGET;

    const int64_t n = in.size();
    PackedContainer container;
    const int32_t started = StartContainer(n, &container);
    if (started != 0) return started;
    Buffer plain = Allocate(n);
    if (!plain) return QDX_ERR_TOO_BIG;

    int32_t result = 0;
    // An empty source skips compress(), keeps result 0 and yields the header-plus-trailer
    // container.
    if (n > 0) {
        // A read error, or the file shrank since it was measured.
        const bool read = ReadFully(in.file.get(), plain.get(), n) == n;
        result = read ? CompressInto(container, plain.get(), n) : QDX_ERR_SOURCE;
    }
    plain.reset();
    in.file.reset();

    EndContainer(container);
    // On a failed write the callback never runs.
    if (!WriteContainer(out, container)) return QDX_ERR_TARGET;
    if (callback) {
        // The callback's result is ignored; a stop asked here changes neither the file nor the
        // result.
        if (container.streamLength > 0)
            callback(container.stream(), static_cast<int32_t>(container.streamLength));
        callback(ContainerTrailer, sizeof ContainerTrailer);
    }
    return result;
}

int32_t CompressFile(const char *source, const char *target) {
    return CompressFileEx(source, target, nullptr);
}

int32_t DecompressFileEx(const char *source, const char *target, ChunkCallback callback) {
    Source in;
    if (!OpenSource(source, &in)) return QDX_ERR_SOURCE;
    File out = CreateTarget(in, target);
    if (!out) return QDX_ERR_TARGET;
    PassOutput output;
    output.target = out.get();
    output.callback = callback;
    PassReport report;
    const int32_t failure = RunDecodePass(in, PassMode::WholeFile, output, &report);
    if (failure != 0) return failure;
    in.file.reset();
    // A write failure inside the pass only sets writeFailed, so it is checked here together with
    // Finish.
    if (!Finish(out) || report.writeFailed) return QDX_ERR_TARGET;
    return DecompressResult(report);
}

int32_t DecompressFile(const char *source, const char *target) {
    return DecompressFileEx(source, target, nullptr);
}

int32_t ProbeContainer(const char *name) {
    return ProbeContainerEx(name, nullptr);
}

int32_t ProbeContainerEx(const char *name, QdxContainerInfo *info) {
    QdxContainerInfo found{};
    found.probe = QDX_ERR_SOURCE;
    Source file;
    unsigned char head[DataStartScanLength];
    // -1 when opening fails, leaving `found` zeroed apart from probe -1.
    const int64_t length = OpenSource(name, &file) ? ReadFully(file.file.get(), head, sizeof head) : -1;
    // Uses only the first DataStartScanLength bytes; nothing is decoded.
    if (length >= 0) DescribeHead(LocateStream(head, length), ProbeResult(head, length), file.size(), &found);
    if (info) *info = found;
    return found.probe;
}

int32_t UnpackContainer(const char *source, const char *target, QdxSink sink, void *context,
                        QdxContainerInfo *info) {
    // Zeroed first, so every early failure return leaves *info zeroed.
    if (info) *info = QdxContainerInfo{};
    Source in;
    if (!OpenSource(source, &in)) return QDX_ERR_SOURCE;
    File out;
    if (target) {
        out = CreateTarget(in, target);
        if (!out) return QDX_ERR_TARGET;
    }
    PassOutput output;
    output.target = out.get();
    output.sink = sink;
    output.context = context;
    PassReport report;
    // Streaming reads in blocks, so sources of any size decode with bounded memory.
    const int32_t failure = RunDecodePass(in, PassMode::Streaming, output, &report);
    if (failure != 0) return failure;
    // Finish applies only when a target was created.
    if (out && (!Finish(out) || report.writeFailed)) return QDX_ERR_TARGET;
    if (info) DescribeContainer(report, info);
    return 0;
}

int32_t InspectContainer(const char *name, QdxContainerInfo *info) {
    if (info == nullptr) return QDX_ERR_SOURCE;
    const int32_t result = UnpackContainer(name, nullptr, nullptr, nullptr, info);
    // UnpackContainer left *info zeroed; probe -1 keeps ProbeContainer's meaning for an unreadable
    // file.
    if (result == QDX_ERR_SOURCE) info->probe = QDX_ERR_SOURCE;
    return result;
}

int32_t PackBytes(const unsigned char *bytes, int64_t size, const char *target, QdxSink sink, void *context) {
    // A negative size, or a positive size with no bytes, is reported as too large.
    if (size < 0 || (size > 0 && bytes == nullptr)) return QDX_ERR_TOO_BIG;
    PackedContainer container;
    const int32_t started = StartContainer(size, &container);
    if (started != 0) return started;
    const int32_t result = size > 0 ? CompressInto(container, bytes, size) : 0;
    // CompressInto returns zlib's negative code on failure.
    if (result < 0) return QDX_ERR_TOO_BIG;  // compress() fails only for want of memory
    EndContainer(container);
    if (target) {
        File out = CreateFile(target);
        if (!out || !WriteContainer(out, container)) return QDX_ERR_TARGET;
    }
    // The container fits in int32 because StartContainer kept its whole room within MaxBufferSize.
    if (sink && sink(context, container.bytes.get(), static_cast<int32_t>(container.length())) < 0)
        return QDX_ERR_TARGET;
    return result;
}

const char *ResultText(int32_t result) {
    if (result >= 0) return "done";
    // A size mismatch returns -10000 x ExpectedSize; for ExpectedSize 5 that is -50000, and -50000
    // % 10000 is 0.
    if (result % 10000 == 0) return "decoded size differs from the size in the header";
    switch (result) {
    case QDX_ERR_SOURCE: return "source can't be opened or read, or conversion stopped";
    case QDX_ERR_TARGET: return "target can't be created or written";
    case QDX_ERR_INFLATE_INIT: return "damaged compressed data, or zlib can't start";
    case QDX_ERR_TOO_BIG: return "too large, or out of memory";
    case Z_BUF_ERROR: return "compressed data cut short";
    default: return "conversion failed";
    }
}

const char *VersionText(void) {
    return QDX_VERSION_TEXT;
}
const char *AuthorText(void) {
    return "Tarvel";
}
const char *ReleaseDateText(void) {
    return "17th July 2004";
}

}  // extern "C"
