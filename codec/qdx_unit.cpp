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
const int SizeFieldsEnd = 6;  // the size fields end here; a shorter file has no ExpectedSize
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

// Whole files move in one read or write each, so the files go unbuffered.
File OpenUnbuffered(const char *name, const char *mode) {
    File file(std::fopen(name, mode));
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

struct Source {
    const char *name = nullptr;
    File file;
    qdx_stat_t info{};
    int64_t size() const { return static_cast<int64_t>(info.st_size); }
};

// Opens for reading only; stdio does not deny other programs read or write
// access. Folders, FIFOs and devices don't count as sources.
bool OpenSource(const char *name, Source *source) {
    if (name == nullptr) return false;
    source->name = name;
    source->file = OpenUnbuffered(name, "rb");
    return source->file && QDX_FSTAT(QDX_FILENO(source->file.get()), &source->info) == 0 &&
           (source->info.st_mode & S_IFMT) == S_IFREG;
}

bool IsSameFile(const Source &source, const char *target) {
#ifdef _WIN32
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(source.name), std::filesystem::u8path(target),
                                       error);
#else
    struct stat info;
    return stat(target, &info) == 0 && info.st_dev == source.info.st_dev && info.st_ino == source.info.st_ino;
#endif
}

// Creates or replaces the target, refusing to truncate the source itself.
File CreateTarget(const Source &source, const char *target) {
    if (target == nullptr || IsSameFile(source, target)) return nullptr;
    return OpenUnbuffered(target, "wb");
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

// Scans offsets 0..128 of the file's first bytes for the data start marker.
// Returns the position right after the first one (1..129), or 0 when there is none.
int32_t FindDataStart(const unsigned char *bytes, int64_t length) {
    const int64_t scanned = length < DataStartScanLength ? length : DataStartScanLength;
    const void *marker = std::memchr(bytes, DataStartMarker, static_cast<size_t>(scanned));
    return marker ? static_cast<int32_t>(static_cast<const unsigned char *>(marker) - bytes + 1) : 0;
}

void SplitSize(int64_t n, uint16_t *sizeWord, unsigned char *sizeByte) {
    const uint32_t low16 = static_cast<uint32_t>(n & 0xFFFF);
    *sizeByte = static_cast<unsigned char>(low16 & 0xFF);
    *sizeWord = static_cast<uint16_t>(low16 - *sizeByte);
}

void BuildHeader(int64_t n, unsigned char *header) {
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

// Reads the header, or scans for the marker when there is none.
Layout LocateStream(const unsigned char *bytes, int64_t length) {
    Layout layout;
    layout.hasMagic = PassesMagic(bytes, length);
    if (layout.hasMagic) {
        if (length >= SizeFieldsEnd) {
            layout.hasExpectedSize = true;
            layout.expectedSize = (bytes[3] | bytes[4] << 8) + bytes[5];
        }
        layout.streamOffset = HeaderSize;
    } else {
        layout.streamOffset = FindDataStart(bytes, length);
    }
    return layout;
}

int64_t ChunkBufferSize(const Layout &layout, int64_t fileSize) {
    if (layout.hasExpectedSize && layout.expectedSize > 0) return layout.expectedSize + 16;
    return ChunkSizeForNoHeader * fileSize;
}

// The whole file, read at once.
struct Contents {
    Buffer bytes;
    int64_t length = 0;
};

// Allocates a buffer for the whole file and reads it. Returns 0, or a result code.
int32_t ReadContents(const Source &source, Contents *contents) {
    if (source.size() > MaxBufferSize) return QDX_ERR_TOO_BIG;
    contents->bytes = Allocate(source.size());
    if (!contents->bytes) return QDX_ERR_TOO_BIG;
    contents->length = ReadFully(source.file.get(), contents->bytes.get(), source.size());
    return contents->length < 0 ? QDX_ERR_SOURCE : 0;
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
    if (zlibResult == Z_OK) return Z_BUF_ERROR;  // input used up before the end
    if (zlibResult == Z_NEED_DICT) return Z_DATA_ERROR;
    return zlibResult;
}

}  // namespace

extern "C" {

int32_t CompressFileEx(const char *source, const char *target, ChunkCallback callback) {
    Source in;
    if (!OpenSource(source, &in)) return QDX_ERR_SOURCE;
    File out = CreateTarget(in, target);
    if (!out) return QDX_ERR_TARGET;

    const int64_t n = in.size();
    if (n > MaxBufferSize) return QDX_ERR_TOO_BIG;
    // compressBound is what zlib may need; a smaller buffer fails on short or
    // incompressible sources.
    const uLong bound = compressBound(static_cast<uLong>(n));
    const int64_t containerRoom = HeaderSize + static_cast<int64_t>(bound) + sizeof ContainerTrailer;
    if (containerRoom > MaxBufferSize) return QDX_ERR_TOO_BIG;
    Buffer plain = Allocate(n);
    Buffer container = Allocate(containerRoom);  // header, stream and trailer leave in one write
    if (!plain || !container) return QDX_ERR_TOO_BIG;

    BuildHeader(n, container.get());
    unsigned char *stream = container.get() + HeaderSize;
    uLongf streamLength = 0;
    int32_t result = 0;
    if (n > 0) {
        if (ReadFully(in.file.get(), plain.get(), n) != n) {  // a read error, or the file shrank
            result = QDX_ERR_SOURCE;
        } else {
            streamLength = bound;
            const int zlibResult = compress(stream, &streamLength, plain.get(), static_cast<uLong>(n));
            if (zlibResult != Z_OK) streamLength = 0;
            result = zlibResult == Z_OK ? static_cast<int32_t>(streamLength) : zlibResult;
        }
    }
    plain.reset();
    in.file.reset();

    std::memcpy(stream + streamLength, ContainerTrailer, sizeof ContainerTrailer);
    const size_t length = HeaderSize + streamLength + sizeof ContainerTrailer;
    const bool written = WriteAll(out.get(), container.get(), length);
    if (!Finish(out) || !written) return QDX_ERR_TARGET;
    if (callback) {
        if (streamLength > 0) callback(stream, static_cast<int32_t>(streamLength));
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
    Inflater inflater;
    if (inflateInit(&inflater.stream) != Z_OK) return QDX_ERR_INFLATE_INIT;
    inflater.started = true;
    z_stream &z = inflater.stream;

    Contents contents;
    const int32_t readResult = ReadContents(in, &contents);
    if (readResult != 0) return readResult;
    in.file.reset();
    const Layout layout = LocateStream(contents.bytes.get(), contents.length);
    const int64_t chunkSize = ChunkBufferSize(layout, in.size());
    if (chunkSize > MaxBufferSize) return QDX_ERR_TOO_BIG;
    Buffer chunk = Allocate(chunkSize);
    if (!chunk) return QDX_ERR_TOO_BIG;

    int zlibResult = Z_OK;
    bool stopped = false;
    bool writeFailed = false;
    int64_t total = 0;
    const int64_t length = contents.length > layout.streamOffset ? contents.length - layout.streamOffset : 0;
    z.next_in = contents.bytes.get() + (length > 0 ? layout.streamOffset : 0);
    z.avail_in = static_cast<uInt>(length);
    // A call that fills the whole chunk may leave output inside zlib after the
    // last input byte, so the loop goes on while the chunk comes back full.
    bool chunkFilled = false;
    while (zlibResult == Z_OK && (z.total_in < static_cast<uLong>(length) || chunkFilled)) {
        z.next_out = chunk.get();
        z.avail_out = static_cast<uInt>(chunkSize);
        z.total_out = 0;
        zlibResult = inflate(&z, Z_NO_FLUSH);
        const int32_t produced = static_cast<int32_t>(z.total_out);
        chunkFilled = produced > 0 && produced == chunkSize;
        if (produced > 0 && !WriteAll(out.get(), chunk.get(), static_cast<size_t>(produced))) {
            writeFailed = true;
            break;
        }
        total += produced;
        if (callback && produced > 0 && callback(chunk.get(), produced) < 0) {
            stopped = true;
            zlibResult = QDX_ERR_SOURCE;
        }
    }
    contents.bytes.reset();
    chunk.reset();
    if (!Finish(out) || writeFailed) return QDX_ERR_TARGET;

    if (!layout.hasExpectedSize) return StreamResult(zlibResult, stopped, total);
    return total == layout.expectedSize ? static_cast<int32_t>(total) : MismatchResult(layout.expectedSize);
}

int32_t DecompressFile(const char *source, const char *target) {
    return DecompressFileEx(source, target, nullptr);
}

int32_t ProbeContainer(const char *name) {
    Source file;
    if (!OpenSource(name, &file)) return QDX_ERR_SOURCE;
    unsigned char head[DataStartScanLength];
    const int64_t length = ReadFully(file.file.get(), head, sizeof head);
    if (length < 0) return QDX_ERR_SOURCE;
    const int32_t position = FindDataStart(head, length);
    if (PassesMagic(head, length) || position > 0) return position;
    return -2;
}

int32_t InspectContainer(const char *name, QdxContainerInfo *info) {
    if (info == nullptr) return QDX_ERR_SOURCE;
    *info = QdxContainerInfo{};
    info->probe = ProbeContainer(name);
    Source in;
    if (!OpenSource(name, &in)) return QDX_ERR_SOURCE;
    Contents contents;
    const int32_t readResult = ReadContents(in, &contents);
    if (readResult != 0) return readResult;
    const Layout layout = LocateStream(contents.bytes.get(), contents.length);

    info->has_magic = layout.hasMagic;
    info->has_expected_size = layout.hasExpectedSize;
    info->expected_size = layout.expectedSize;
    info->file_size = contents.length;
    info->stream_offset = layout.streamOffset;

    // Inflate raw deflate data behind a checked zlib header, so that a wrong
    // Adler-32 can be told from damaged deflate data.
    const int64_t length = contents.length > layout.streamOffset ? contents.length - layout.streamOffset : 0;
    const unsigned char *data = contents.bytes.get() + (length > 0 ? layout.streamOffset : 0);
    const bool headerOk = length >= 2 && (data[0] & 0x0F) == Z_DEFLATED && (data[0] >> 4) <= 7 &&
                          (data[0] << 8 | data[1]) % 31 == 0 && (data[1] & 0x20) == 0;
    if (!headerOk) return 0;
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
    case QDX_ERR_INFLATE_INIT: return "damaged compressed data, or zlib can't start";
    case QDX_ERR_TOO_BIG: return "too large, or out of memory";
    case Z_BUF_ERROR: return "compressed data cut short";
    default: return "conversion failed";
    }
}

const char *VersionText(void) {
    return "1.04.7";
}
const char *AuthorText(void) {
    return "Tarvel";
}
const char *ReleaseDateText(void) {
    return "17th July 2004";
}

}  // extern "C"
