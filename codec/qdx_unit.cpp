#include "qdx_unit.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>

#ifdef _WIN32
#define QDX_FSTAT _fstat64
#define QDX_FILENO _fileno
typedef struct _stat64 qdx_stat_t;
#else
#define QDX_FSTAT fstat
#define QDX_FILENO fileno
typedef struct stat qdx_stat_t;
#endif

namespace {

const unsigned char ContainerMagic[3] = {0x12, 0x34, 0x00};
const unsigned char FixedBytes[2] = {0x87, 0x65};
const unsigned char DataStartMarker = 0x08;
const unsigned char ContainerTrailer[2] = {0xDE, 0xF3};
const int HeaderSize = 9;
const int SizeFieldsEnd = 6;    // the size fields end here; a shorter file has no ExpectedSize
const int DataStartScanLength = 129;
const int64_t ChunkSizeForNoHeader = 6;  // the chunk buffer is this many times the file size
const int32_t SizeMismatchFactor = -10000;
const int64_t MaxBufferSize = std::numeric_limits<int32_t>::max();

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Ends the inflate stream on every way out.
struct Inflater {
    z_stream stream{};
    bool started = false;
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
};

using Buffer = std::unique_ptr<unsigned char[]>;

Buffer Allocate(int64_t size) {
    return Buffer(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
}

bool IsRegularFile(std::FILE *file) {
    qdx_stat_t info;
    return QDX_FSTAT(QDX_FILENO(file), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

// Opens for reading only; stdio does not deny other programs read or write
// access. Folders, FIFOs and devices don't count as sources.
File OpenSource(const char *name) {
    if (name == nullptr) return nullptr;
    File file(std::fopen(name, "rb"));
    if (file && !IsRegularFile(file.get())) file.reset();
    return file;
}

bool IsSameFile(const char *source, const char *target) {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(source),
                                       std::filesystem::u8path(target), error);
}

// Creates or replaces the target, refusing to truncate the source itself.
File CreateTarget(const char *source, const char *target) {
    if (target == nullptr || IsSameFile(source, target)) return nullptr;
    return File(std::fopen(target, "wb"));
}

int64_t FileSize(std::FILE *file) {
    qdx_stat_t info;
    return QDX_FSTAT(QDX_FILENO(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Reads until `size` bytes arrived or the file ended: a short read is not the
// end. Returns the count, or -1 on a read error.
int64_t ReadFully(std::FILE *file, unsigned char *buffer, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        const size_t got = std::fread(buffer + done, 1, static_cast<size_t>(size - done), file);
        if (got == 0) return std::ferror(file) ? -1 : done;
        done += static_cast<int64_t>(got);
    }
    return done;
}

bool WriteAll(std::FILE *file, const unsigned char *buffer, size_t size) {
    return std::fwrite(buffer, 1, size, file) == size;
}

// Flushes and closes; false when either failed, so a full disk can't pass as success.
bool Finish(File &file) {
    const bool flushed = std::fflush(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    return flushed && closed;
}

bool PassesMagic(const unsigned char *head, int64_t length) {
    return length >= 3 && std::memcmp(head, ContainerMagic, sizeof ContainerMagic) == 0;
}

// Scans offsets 0..128 for the data start marker. Returns the position right
// after the first one (1..129), leaving the file there, or 0 with the file back
// at offset 0.
int32_t FindDataStart(std::FILE *file) {
    std::fseek(file, 0, SEEK_SET);
    for (int32_t offset = 0; offset < DataStartScanLength; ++offset) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        if (c == DataStartMarker) return offset + 1;
    }
    std::clearerr(file);
    std::fseek(file, 0, SEEK_SET);
    return 0;
}

void SplitSize(int64_t n, uint16_t *sizeWord, unsigned char *sizeByte) {
    const uint32_t low16 = static_cast<uint32_t>(n & 0xFFFF);
    *sizeByte = static_cast<unsigned char>(low16 & 0xFF);
    *sizeWord = static_cast<uint16_t>(low16 - *sizeByte);
}

void BuildHeader(int64_t n, unsigned char header[HeaderSize]) {
    uint16_t sizeWord;
    unsigned char sizeByte;
    SplitSize(n, &sizeWord, &sizeByte);
    std::memcpy(header, ContainerMagic, sizeof ContainerMagic);
    header[3] = static_cast<unsigned char>(sizeWord & 0xFF);
    header[4] = static_cast<unsigned char>(sizeWord >> 8);
    header[5] = sizeByte;
    std::memcpy(header + 6, FixedBytes, sizeof FixedBytes);
    header[8] = DataStartMarker;
}

// Where a reader finds the stream, and what size it must decode to.
struct Layout {
    bool hasMagic = false;
    bool hasExpectedSize = false;
    int32_t expectedSize = 0;
    int64_t streamOffset = 0;
};

// Reads the header or scans for the marker, leaving the file at the stream.
Layout LocateStream(std::FILE *file) {
    Layout layout;
    unsigned char head[SizeFieldsEnd] = {};
    std::fseek(file, 0, SEEK_SET);
    const int64_t length = ReadFully(file, head, sizeof head);
    layout.hasMagic = PassesMagic(head, length);
    if (layout.hasMagic) {
        if (length >= SizeFieldsEnd) {
            layout.hasExpectedSize = true;
            layout.expectedSize = (head[3] | head[4] << 8) + head[5];
        }
        layout.streamOffset = HeaderSize;
        std::fseek(file, HeaderSize, SEEK_SET);
    } else {
        std::clearerr(file);
        layout.streamOffset = FindDataStart(file);
    }
    return layout;
}

int64_t ChunkBufferSize(const Layout &layout, int64_t fileSize) {
    if (layout.hasExpectedSize && layout.expectedSize > 0) return layout.expectedSize + 16;
    return ChunkSizeForNoHeader * fileSize;
}

// The stream's remaining bytes, read whole.
struct Input {
    Buffer bytes;
    int64_t length = 0;
};

// Allocates the input buffer (the whole file) and reads from the current
// position. Returns 0, or a result code.
int32_t ReadStreamInput(std::FILE *file, int64_t fileSize, Input *input) {
    input->bytes = Allocate(fileSize);
    if (!input->bytes) return QDX_ERR_TOO_BIG;
    input->length = ReadFully(file, input->bytes.get(), fileSize);
    return input->length < 0 ? QDX_ERR_SOURCE : 0;
}

int32_t MismatchResult(int32_t expectedSize) {
    return SizeMismatchFactor * expectedSize;
}

// The result for a source without ExpectedSize, which has only the stream to go by.
int32_t StreamResult(int zlibResult, bool stopped, int64_t total) {
    if (stopped) return QDX_ERR_SOURCE;
    if (zlibResult == Z_STREAM_END) {
        if (total <= 0) return Z_BUF_ERROR;
        return total > MaxBufferSize ? QDX_ERR_TOO_BIG : static_cast<int32_t>(total);
    }
    if (zlibResult == Z_OK) return Z_BUF_ERROR;      // input used up before the end
    if (zlibResult == Z_NEED_DICT) return Z_DATA_ERROR;
    return zlibResult;
}

}  // namespace

extern "C" {

int32_t CompressFileEx(const char *source, const char *target, ChunkCallback callback) {
    File in = OpenSource(source);
    if (!in) return QDX_ERR_SOURCE;
    File out = CreateTarget(source, target);
    if (!out) return QDX_ERR_TARGET;

    const int64_t n = FileSize(in.get());
    if (n < 0 || n > MaxBufferSize) return QDX_ERR_TOO_BIG;
    // compressBound is what zlib may need; a smaller buffer fails on short or
    // incompressible sources.
    const uLong bound = compressBound(static_cast<uLong>(n));
    if (bound > static_cast<uLong>(MaxBufferSize)) return QDX_ERR_TOO_BIG;
    Buffer plain = Allocate(n);
    Buffer packed = Allocate(static_cast<int64_t>(bound));
    if (!plain || !packed) return QDX_ERR_TOO_BIG;

    unsigned char header[HeaderSize];
    BuildHeader(n, header);
    bool written = WriteAll(out.get(), header, sizeof header);

    int32_t result = 0;
    if (n > 0) {
        const int64_t got = ReadFully(in.get(), plain.get(), n);
        uLongf packedLength = bound;
        int zlibResult = Z_OK;
        if (got != n)  // a read error, or the file shrank under us
            result = QDX_ERR_SOURCE;
        else if ((zlibResult = compress(packed.get(), &packedLength, plain.get(),
                                        static_cast<uLong>(n))) != Z_OK)
            result = zlibResult;
        else if (!WriteAll(out.get(), packed.get(), packedLength))
            written = false;
        else {
            result = static_cast<int32_t>(packedLength);
            if (callback) callback(packed.get(), result);
        }
    }
    plain.reset();
    packed.reset();
    in.reset();

    if (WriteAll(out.get(), ContainerTrailer, sizeof ContainerTrailer)) {
        if (callback) callback(ContainerTrailer, sizeof ContainerTrailer);
    } else {
        written = false;
    }
    if (!Finish(out) || !written) return QDX_ERR_TARGET;
    return result;
}

int32_t CompressFile(const char *source, const char *target) {
    return CompressFileEx(source, target, nullptr);
}

int32_t DecompressFileEx(const char *source, const char *target, ChunkCallback callback) {
    File in = OpenSource(source);
    if (!in) return QDX_ERR_SOURCE;
    File out = CreateTarget(source, target);
    if (!out) return QDX_ERR_TARGET;
    Inflater inflater;
    if (inflateInit(&inflater.stream) != Z_OK) return QDX_ERR_INFLATE_INIT;
    inflater.started = true;
    z_stream &z = inflater.stream;

    const Layout layout = LocateStream(in.get());
    const int64_t fileSize = FileSize(in.get());
    if (fileSize < 0 || fileSize > MaxBufferSize) return QDX_ERR_TOO_BIG;
    const int64_t chunkSize = ChunkBufferSize(layout, fileSize);
    if (chunkSize > MaxBufferSize) return QDX_ERR_TOO_BIG;
    Buffer chunk = Allocate(chunkSize);
    if (!chunk) return QDX_ERR_TOO_BIG;

    Buffer input = Allocate(fileSize);
    if (!input) return QDX_ERR_TOO_BIG;

    int zlibResult = Z_OK;
    bool stopped = false;
    bool writeFailed = false;
    int64_t total = 0;
    // The first read takes the rest of the file; the second finds it used up.
    while (zlibResult == Z_OK && !writeFailed) {
        const int64_t length = ReadFully(in.get(), input.get(), fileSize);
        if (length < 0) return QDX_ERR_SOURCE;
        if (length == 0) break;
        z.next_in = input.get();
        z.avail_in = static_cast<uInt>(length);
        z.total_in = 0;
        while (z.total_in < static_cast<uLong>(length)) {
            z.next_out = chunk.get();
            z.avail_out = static_cast<uInt>(chunkSize);
            z.total_out = 0;
            zlibResult = inflate(&z, Z_NO_FLUSH);
            const int32_t produced = static_cast<int32_t>(z.total_out);
            if (produced > 0 && !WriteAll(out.get(), chunk.get(), static_cast<size_t>(produced))) {
                writeFailed = true;
                break;
            }
            total += produced;
            if (callback && produced > 0 && callback(chunk.get(), produced) < 0) {
                stopped = true;
                zlibResult = QDX_ERR_SOURCE;
            }
            if (zlibResult != Z_OK) break;
        }
    }
    input.reset();
    chunk.reset();
    in.reset();
    if (!Finish(out) || writeFailed) return QDX_ERR_TARGET;

    if (!layout.hasExpectedSize) return StreamResult(zlibResult, stopped, total);
    return total == layout.expectedSize ? static_cast<int32_t>(total)
                                        : MismatchResult(layout.expectedSize);
}

int32_t DecompressFile(const char *source, const char *target) {
    return DecompressFileEx(source, target, nullptr);
}

int32_t ProbeContainer(const char *name) {
    File file = OpenSource(name);
    if (!file) return QDX_ERR_SOURCE;
    unsigned char head[4] = {};
    const int64_t length = ReadFully(file.get(), head, sizeof head);
    const bool magic = PassesMagic(head, length);
    std::clearerr(file.get());
    const int32_t position = FindDataStart(file.get());
    if (magic || position > 0) return position;
    return -2;
}

int32_t InspectContainer(const char *name, QdxContainerInfo *info) {
    if (info == nullptr) return QDX_ERR_SOURCE;
    *info = QdxContainerInfo{};
    info->probe = ProbeContainer(name);
    File in = OpenSource(name);
    if (!in) return QDX_ERR_SOURCE;

    const Layout layout = LocateStream(in.get());
    const int64_t fileSize = FileSize(in.get());
    if (fileSize < 0 || fileSize > MaxBufferSize) return QDX_ERR_TOO_BIG;
    Input input;
    const int32_t readResult = ReadStreamInput(in.get(), fileSize, &input);
    if (readResult != 0) return readResult;

    info->has_magic = layout.hasMagic;
    info->has_expected_size = layout.hasExpectedSize;
    info->expected_size = layout.expectedSize;
    info->file_size = fileSize;
    info->stream_offset = layout.streamOffset;

    // Inflate raw deflate data behind a checked zlib header, so that a wrong
    // Adler-32 can be told from damaged deflate data.
    const unsigned char *data = input.bytes.get();
    const int64_t length = input.length;
    const bool headerOk = length >= 2 && (data[0] & 0x0F) == Z_DEFLATED && (data[0] >> 4) <= 7 &&
                          (data[0] << 8 | data[1]) % 31 == 0 && (data[1] & 0x20) == 0;
    if (!headerOk) {
        return 0;
    }
    Inflater inflater;
    if (inflateInit2(&inflater.stream, -MAX_WBITS) != Z_OK) return QDX_ERR_TOO_BIG;
    inflater.started = true;
    z_stream &z = inflater.stream;
    const uInt chunkSize = 1 << 16;
    Buffer chunk = Allocate(chunkSize);
    if (!chunk) return QDX_ERR_TOO_BIG;

    z.next_in = const_cast<unsigned char *>(data + 2);
    z.avail_in = static_cast<uInt>(length - 2);
    uLong adler = adler32(0L, Z_NULL, 0);
    int zlibResult = Z_OK;
    while (zlibResult == Z_OK) {
        z.next_out = chunk.get();
        z.avail_out = chunkSize;
        zlibResult = inflate(&z, Z_NO_FLUSH);
        const uInt produced = chunkSize - z.avail_out;
        adler = adler32(adler, chunk.get(), produced);
        info->decoded_size += produced;
        if (zlibResult == Z_OK && produced == 0 && z.avail_in == 0) break;  // cut short
    }
    const int64_t deflateEnd = 2 + static_cast<int64_t>(z.total_in);
    info->stream_ended = zlibResult == Z_STREAM_END;
    if (!info->stream_ended) {
        info->stream_length = deflateEnd;
        return 0;
    }
    const int64_t checkEnd = deflateEnd + 4;
    if (checkEnd <= length) {
        const unsigned char *check = data + deflateEnd;
        const uLong stored = static_cast<uLong>(check[0]) << 24 | static_cast<uLong>(check[1]) << 16 |
                             static_cast<uLong>(check[2]) << 8 | check[3];
        info->adler_ok = stored == adler;
    }
    info->stream_length = checkEnd <= length ? checkEnd : length;
    info->has_trailer = checkEnd + 2 <= length && data[checkEnd] == ContainerTrailer[0] &&
                        data[checkEnd + 1] == ContainerTrailer[1];
    return 0;
}

const char *ResultText(int32_t result) {
    if (result >= 0) return "done";
    if (result % 10000 == 0) return "decoded size differs from the size in the header";
    switch (result) {
    case QDX_ERR_SOURCE: return "source can't be opened or read, or conversion stopped";
    case QDX_ERR_TARGET: return "target can't be created or written";
    case QDX_ERR_INFLATE_INIT: return "damaged compressed data";
    case QDX_ERR_TOO_BIG: return "too large, or out of memory";
    case Z_BUF_ERROR: return "compressed data cut short";
    default: return "conversion failed";
    }
}

const char *VersionText(void) { return "1.04.7"; }
const char *AuthorText(void) { return "Tarvel"; }
const char *ReleaseDateText(void) { return "17th July 2004"; }

}  // extern "C"
