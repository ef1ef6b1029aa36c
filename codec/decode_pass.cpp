#include "decode_pass.h"

#include <zlib.h>

#ifdef QDX_WITH_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>

namespace qdx_codec {

namespace {

const int64_t StreamingBlock = 256 * 1024;
const int64_t LargeBlock = 64 * 1024;    // inflating less at a time is slower
const int64_t ChunkSizeForNoHeader = 6;  // the chunk buffer is this many times the file size
const int32_t SizeMismatchFactor = -10000;
const int ZlibHeaderSize = 2;
const int DictionaryIdSize = 4;
const int CheckValueSize = 4;

// Ends the inflate stream on every way out.
struct Inflater {
    z_stream stream{};
    bool started = false;
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
};

// The source's bytes: the whole file in one read, or block after block. Both
// read the size the file had when opened; a file that reports no size (a
// kernel's generated file, say) is streamed until a read finds its end.
class Feed {
public:
    Feed(int file, PassMode mode) : file_(file), mode_(mode) {}

    // Allocates the buffer and reads the first block. Returns 0 or a result code.
    int32_t Start(int64_t fileSize) {
        fileSize_ = fileSize;
        capacity_ = mode_ == PassMode::WholeFile ? fileSize : std::min<int64_t>(StreamingBlock, fileSize);
        if (capacity_ > MaxBufferSize) return QDX_ERR_TOO_BIG;
        if (capacity_ == 0 && mode_ == PassMode::Streaming) capacity_ = StreamingBlock;
        buffer_ = Allocate(capacity_);
        if (!buffer_) return QDX_ERR_TOO_BIG;
        return Next() ? 0 : QDX_ERR_SOURCE;
    }

    // Reads the next block; false on a read error.
    bool Next() {
        const bool sized = fileSize_ > 0 || mode_ == PassMode::WholeFile;
        const int64_t wanted = sized ? std::min(capacity_, fileSize_ - bytesRead_) : capacity_;
        length_ = ReadFully(file_, buffer_.get(), wanted);
        if (length_ < 0) return false;
        bytesRead_ += length_;
        atEnd_ = length_ < wanted || (sized && bytesRead_ >= fileSize_);
        return true;
    }

    unsigned char *data() const { return buffer_.get(); }
    int64_t length() const { return length_; }
    bool atEnd() const { return atEnd_; }
    PassMode mode() const { return mode_; }
    int64_t bytesRead() const { return bytesRead_; }

private:
    int file_;
    PassMode mode_;
    Buffer buffer_;
    int64_t fileSize_ = 0;
    int64_t capacity_ = 0;
    int64_t length_ = 0;
    int64_t bytesRead_ = 0;
    bool atEnd_ = false;
};

// The Adler-32 stored after the deflate data, big-endian.
uLong CheckValueAt(const unsigned char *bytes) {
    return static_cast<uLong>(bytes[0]) << 24 | static_cast<uLong>(bytes[1]) << 16 |
           static_cast<uLong>(bytes[2]) << 8 | bytes[3];
}

enum class HeaderCheck { Good, Bad, NeedsDictionary, Incomplete };

// The two-byte zlib header, judged as zlib's own inflate judges it: checksum,
// method and window size first; a preset dictionary once its id has arrived.
HeaderCheck CheckZlibHeader(const unsigned char *bytes, int64_t available) {
    if (available < ZlibHeaderSize) return HeaderCheck::Incomplete;
    const bool valid =
        (bytes[0] << 8 | bytes[1]) % 31 == 0 && (bytes[0] & 0x0F) == Z_DEFLATED && (bytes[0] >> 4) <= 7;
    if (!valid) return HeaderCheck::Bad;
    if ((bytes[1] & 0x20) == 0) return HeaderCheck::Good;
    return available >= ZlibHeaderSize + DictionaryIdSize ? HeaderCheck::NeedsDictionary
                                                          : HeaderCheck::Incomplete;
}

int ResultOfHeader(HeaderCheck check) {
    switch (check) {
    case HeaderCheck::Bad: return Z_DATA_ERROR;
    case HeaderCheck::NeedsDictionary: return Z_NEED_DICT;
    case HeaderCheck::Incomplete: return Z_BUF_ERROR;
    case HeaderCheck::Good: break;
    }
    return Z_OK;
}

int64_t ChunkSize(PassMode mode, const Layout &layout, int64_t fileSize) {
    if (mode == PassMode::Streaming) return StreamingBlock;
    if (layout.hasExpectedSize && layout.expectedSize > 0) return layout.expectedSize + 16;
    return ChunkSizeForNoHeader * fileSize;
}

// Inflates raw deflate data behind a header checked here, so that a wrong
// check value can be told from damaged data; the results are those of zlib's
// checking inflate all the same.
class Pass {
public:
    Pass(Feed &feed, const PassOutput &output, PassReport *report)
        : feed_(feed), output_(output), report_(*report) {}

    int32_t Run(z_stream &z, int64_t chunkSize) {
        chunkSize_ = chunkSize;
        const int64_t blockSize = BlockSize(chunkSize);
        Buffer block = Allocate(blockSize);
        if (!block) return QDX_ERR_TOO_BIG;
        const int64_t offset = report_.layout.streamOffset;
        const int64_t available = feed_.length() > offset ? feed_.length() - offset : 0;
        if (available == 0) {
            report_.zlibResult = Z_OK;  // nothing to decode: zlib would wait for input
            return 0;
        }
        const unsigned char *start = feed_.data() + offset;
        const HeaderCheck header = CheckZlibHeader(start, available);
        report_.zlibResult = ResultOfHeader(header);
        if (header != HeaderCheck::Good) return 0;
        z.next_in = const_cast<unsigned char *>(start + ZlibHeaderSize);
        z.avail_in = static_cast<uInt>(available - ZlibHeaderSize);
#ifdef QDX_WITH_LIBDEFLATE
        int32_t result = 0;
        if (feed_.mode() == PassMode::Streaming && feed_.atEnd() &&
            InflateAtOnce(z, block.get(), blockSize, &result))
            return result;
#endif
        return Inflate(z, block.get(), blockSize);
    }

private:
    // Output is inflated a block at a time, however small the chunks are
    // that it is handed out in: a block holds whole chunks.
    static int64_t BlockSize(int64_t chunkSize) {
        if (chunkSize <= 0 || chunkSize >= LargeBlock) return chunkSize;  // an empty file has no chunks
        return LargeBlock / chunkSize * chunkSize;
    }

    int32_t Inflate(z_stream &z, unsigned char *block, int64_t blockSize) {
        uLong adler = adler32(0L, Z_NULL, 0);
        int zlibResult = Z_OK;
        // A call that fills the whole block may leave output inside zlib after
        // the last input byte, so the loop goes on while the block comes back full.
        bool blockFilled = false;
        while (zlibResult == Z_OK) {
            if (z.avail_in == 0 && !feed_.atEnd()) {
                if (!feed_.Next()) return QDX_ERR_SOURCE;
                z.next_in = feed_.data();
                z.avail_in = static_cast<uInt>(feed_.length());
            }
            if (z.avail_in == 0 && !blockFilled) break;
            z.next_out = block;
            z.avail_out = static_cast<uInt>(blockSize);
            zlibResult = inflate(&z, Z_NO_FLUSH);
            const int64_t produced = blockSize - z.avail_out;
            blockFilled = produced == blockSize;
            if (produced > 0) {
                adler = adler32(adler, block, static_cast<uInt>(produced));
                if (!Deliver(block, produced)) break;
            }
        }
        report_.streamLength = ZlibHeaderSize + static_cast<int64_t>(z.total_in);
        report_.streamEnded = zlibResult == Z_STREAM_END;
        report_.zlibResult = zlibResult;
        return report_.streamEnded ? CheckEnd(z, adler) : 0;
    }

#ifdef QDX_WITH_LIBDEFLATE
    // The whole stream in one call, when the file was read whole and its data
    // fits one chunk: libdeflate does this faster than zlib. libdeflate takes
    // some codes zlib refuses, so its bytes count only when the stream's own
    // check value vouches for them; anything else (damaged, cut short, larger)
    // is left to zlib to decode and judge, with nothing handed out yet.
    bool InflateAtOnce(z_stream &z, unsigned char *block, int64_t blockSize, int32_t *result) {
        libdeflate_decompressor *decompressor = ThreadDecompressor();
        size_t used = 0;
        size_t produced = 0;
        if (!decompressor || libdeflate_deflate_decompress_ex(decompressor, z.next_in, z.avail_in, block,
                                                              static_cast<size_t>(blockSize), &used,
                                                              &produced) != LIBDEFLATE_SUCCESS)
            return false;
        const uLong adler = libdeflate_adler32(1, block, produced);
        if (z.avail_in - used < CheckValueSize || CheckValueAt(z.next_in + used) != adler) return false;
        z.next_in += used;
        z.avail_in -= static_cast<uInt>(used);
        if (produced > 0) Deliver(block, static_cast<int64_t>(produced));
        report_.streamLength = ZlibHeaderSize + static_cast<int64_t>(used);
        report_.streamEnded = true;
        report_.zlibResult = Z_STREAM_END;
        *result = CheckEnd(z, adler);
        return true;
    }

    static libdeflate_decompressor *ThreadDecompressor() {
        struct Free {
            void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
        };
        thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(
            libdeflate_alloc_decompressor());
        return decompressor.get();
    }
#endif

    // Hands out a block's chunks, then writes those handed out: after a stop
    // the target holds exactly the chunks that were handed out. False when the
    // pass must end here.
    bool Deliver(const unsigned char *block, int64_t produced) {
        int64_t handed = 0;
        if (!output_.callback && !output_.sink) handed = produced;
        while (handed < produced && !report_.stopped) {
            const unsigned char *chunk = block + handed;
            const int32_t count = static_cast<int32_t>(std::min(chunkSize_, produced - handed));
            if (output_.callback && output_.callback(chunk, count) < 0) report_.stopped = true;
            if (output_.sink && output_.sink(output_.context, chunk, count) < 0) report_.stopped = true;
            handed += count;
        }
        if (output_.target >= 0 && !qdx_sys::WriteAll(output_.target, block, static_cast<size_t>(handed))) {
            report_.writeFailed = true;
            return false;
        }
        report_.decoded += handed;
        return !report_.stopped;
    }

    // After the deflate data: the check value (big-endian Adler-32), then the trailer.
    int32_t CheckEnd(z_stream &z, uLong adler) {
        unsigned char tail[CheckValueSize + TrailerSize] = {};
        const int64_t got = Following(z, tail, sizeof tail);
        if (got < 0) return QDX_ERR_SOURCE;
        report_.checkPresent = got >= CheckValueSize;
        report_.checkMatches = report_.checkPresent && CheckValueAt(tail) == adler;
        report_.hasTrailer = got == sizeof tail && std::memcmp(tail + CheckValueSize, ContainerTrailer,
                                                               sizeof ContainerTrailer) == 0;
        report_.streamLength += std::min<int64_t>(got, CheckValueSize);
        if (!report_.checkPresent)
            report_.zlibResult = Z_BUF_ERROR;
        else if (!report_.checkMatches)
            report_.zlibResult = Z_DATA_ERROR;
        return 0;
    }

    // Copies up to `wanted` bytes that follow what inflate used. Returns the
    // count, or -1 on a read error.
    int64_t Following(z_stream &z, unsigned char *out, int64_t wanted) {
        int64_t got = std::min<int64_t>(z.avail_in, wanted);
        std::memcpy(out, z.next_in, static_cast<size_t>(got));
        if (got < wanted && !feed_.atEnd()) {
            if (!feed_.Next()) return -1;
            const int64_t more = std::min<int64_t>(feed_.length(), wanted - got);
            std::memcpy(out + got, feed_.data(), static_cast<size_t>(more));
            got += more;
        }
        return got;
    }

    Feed &feed_;
    int64_t chunkSize_ = 0;
    const PassOutput &output_;
    PassReport &report_;
};

QdxVerdict Judge(const PassReport &report) {
    const Layout &layout = report.layout;
    if (report.probe < 1) return QDX_VERDICT_NOT_CONTAINER;
    if (layout.hasMagic && !layout.hasExpectedSize) return QDX_VERDICT_CUT_SHORT;
    if (report.stopped) return QDX_VERDICT_STOPPED;
    const int64_t tail = report.fileSize - layout.streamOffset;
    // Nothing after the header but what may be the trailer: two bytes are too
    // few for any stream, so they count as the trailer whatever they hold.
    if (layout.hasExpectedSize && layout.expectedSize == 0 && (tail == 0 || tail == TrailerSize))
        return QDX_VERDICT_EMPTY;
    if (!report.streamEnded) {
        // zlib refused the data, or it ran out of input before the end.
        const bool refused = report.zlibResult == Z_DATA_ERROR || report.zlibResult == Z_NEED_DICT;
        return refused ? QDX_VERDICT_DAMAGED : QDX_VERDICT_CUT_SHORT;
    }
    if (!report.checkPresent) return QDX_VERDICT_CUT_SHORT;
    if (!report.checkMatches) return QDX_VERDICT_DAMAGED;
    if (report.decoded == 0 && layout.expectedSize == 0) return QDX_VERDICT_EMPTY;
    if (!layout.hasExpectedSize || report.decoded == layout.expectedSize) return QDX_VERDICT_COMPLETE;
    if (report.decoded >= SizeFieldRange && report.decoded % SizeFieldRange == layout.expectedSize)
        return QDX_VERDICT_WRAPPED;
    return QDX_VERDICT_SIZE_DISAGREES;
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

int32_t RunDecodePass(Source &source, PassMode mode, const PassOutput &output, PassReport *report) {
    *report = PassReport{};
    Inflater inflater;
    if (inflateInit2(&inflater.stream, -MAX_WBITS) != Z_OK) return QDX_ERR_INFLATE_INIT;
    inflater.started = true;

    Feed feed(source.file.get(), mode);
    const int32_t started = feed.Start(source.size());
    if (started != 0) return started;
    report->layout = LocateStream(feed.data(), feed.length());
    report->probe = ProbeResult(feed.data(), feed.length());
    const int64_t chunkSize = ChunkSize(mode, report->layout, source.size());
    if (chunkSize > MaxBufferSize) return QDX_ERR_TOO_BIG;

    const int32_t result = Pass(feed, output, report).Run(inflater.stream, chunkSize);
    report->fileSize = feed.atEnd() ? feed.bytesRead() : std::max(source.size(), feed.bytesRead());
    return result;
}

int32_t DecompressResult(const PassReport &report) {
    const Layout &layout = report.layout;
    if (!layout.hasExpectedSize) return StreamResult(report.zlibResult, report.stopped, report.decoded);
    return report.decoded == layout.expectedSize ? layout.expectedSize
                                                 : SizeMismatchFactor * layout.expectedSize;
}

void DescribeHead(const Layout &layout, int32_t probe, int64_t fileSize, QdxContainerInfo *info) {
    info->probe = probe;
    info->has_magic = layout.hasMagic;
    info->has_expected_size = layout.hasExpectedSize;
    info->expected_size = layout.expectedSize;
    info->file_size = fileSize;
    info->stream_offset = layout.streamOffset;
}

void DescribeContainer(const PassReport &report, QdxContainerInfo *info) {
    DescribeHead(report.layout, report.probe, report.fileSize, info);
    info->stream_length = report.streamLength;
    info->stream_ended = report.streamEnded;
    info->adler_ok = report.checkMatches;
    info->decoded_size = report.decoded;
    info->has_trailer = report.hasTrailer;
    info->verdict = Judge(report);
    info->decompress_result = DecompressResult(report);
}

}  // namespace qdx_codec
