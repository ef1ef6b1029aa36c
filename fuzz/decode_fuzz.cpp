// decode_fuzz -- libFuzzer target for the container readers.
//
// Each input is written to a file and handed to ProbeContainer,
// DecompressFileEx, InspectContainer and UnpackContainer. Besides the
// sanitizers' own checks, the target checks that they agree with each other,
// with the input's bytes, and with an oracle written here: zlib's own checking
// inflate over the same stream, and the verdict worked out from what it found.
// A disagreement aborts, which libFuzzer reports as a crash.

#include "qdx_unit.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const unsigned char ContainerMagic[3] = {0x12, 0x34, 0x00};
const unsigned char DataStartMarker = 0x08;
const unsigned char ContainerTrailer[2] = {0xDE, 0xF3};
const size_t DataStartScanLength = 129;
const size_t SizeFieldsEnd = 6;
const int64_t HeaderSize = 9;

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "decode_fuzz: %s\n", what);
    std::abort();
}

void Check(bool holds, const char *what) {
    if (!holds) Fail(what);
}

// What the readers must make of the input, worked out from its bytes alone.
struct Expected {
    bool hasMagic = false;
    bool hasExpectedSize = false;
    int32_t expectedSize = 0;
    int32_t probe = 0;
    int64_t streamOffset = 0;
    int64_t chunkRoom = 0;  // the decompressor's chunk buffer
};

Expected Work(const uint8_t *data, size_t size) {
    Expected e;
    e.hasMagic = size >= sizeof ContainerMagic &&
                 std::equal(ContainerMagic, ContainerMagic + sizeof ContainerMagic, data);
    e.hasExpectedSize = e.hasMagic && size >= SizeFieldsEnd;
    if (e.hasExpectedSize) e.expectedSize = (data[3] | data[4] << 8) + data[5];

    const size_t scanned = std::min(size, DataStartScanLength);
    const uint8_t *marker = std::find(data, data + scanned, DataStartMarker);
    const int32_t afterMarker = marker == data + scanned ? 0 : int32_t(marker - data) + 1;
    e.probe = e.hasMagic || afterMarker > 0 ? afterMarker : -2;
    e.streamOffset = e.hasMagic ? HeaderSize : afterMarker;
    e.chunkRoom = e.expectedSize > 0 ? e.expectedSize + 16 : 6 * int64_t(size);
    return e;
}

uint64_t Digest(uint64_t digest, const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) digest = (digest ^ bytes[i]) * 0x100000001B3u;
    return digest;
}
const uint64_t EmptyDigest = 0xCBF29CE484222325u;

// What zlib's own checking inflate makes of the stream, all input at once.
struct Oracle {
    int zlibResult = Z_OK;  // Z_STREAM_END, Z_DATA_ERROR, Z_NEED_DICT, or Z_OK/Z_BUF_ERROR: ran out
    int64_t decoded = 0;
    uint64_t digest = 0;
    int32_t result = 0;  // what DecompressFile must return
    int32_t verdict = QDX_VERDICT_NONE;
};

int32_t OracleResult(const Expected &e, const Oracle &o) {
    if (e.hasExpectedSize) return o.decoded == e.expectedSize ? e.expectedSize : -10000 * e.expectedSize;
    if (o.zlibResult == Z_STREAM_END) return o.decoded > 0 ? int32_t(o.decoded) : Z_BUF_ERROR;
    if (o.zlibResult == Z_DATA_ERROR || o.zlibResult == Z_NEED_DICT) return Z_DATA_ERROR;
    return Z_BUF_ERROR;
}

int32_t OracleVerdict(const Expected &e, const Oracle &o, size_t size) {
    if (e.probe < 1) return QDX_VERDICT_NOT_CONTAINER;
    if (e.hasMagic && !e.hasExpectedSize) return QDX_VERDICT_CUT_SHORT;
    const int64_t tail = int64_t(size) - e.streamOffset;
    if (e.hasExpectedSize && e.expectedSize == 0 && (tail == 0 || tail == 2) && o.zlibResult != Z_STREAM_END)
        return QDX_VERDICT_EMPTY;
    if (o.zlibResult == Z_DATA_ERROR || o.zlibResult == Z_NEED_DICT) return QDX_VERDICT_DAMAGED;
    if (o.zlibResult != Z_STREAM_END) return QDX_VERDICT_CUT_SHORT;
    if (o.decoded == 0 && e.expectedSize == 0) return QDX_VERDICT_EMPTY;
    if (!e.hasExpectedSize || o.decoded == e.expectedSize) return QDX_VERDICT_COMPLETE;
    if (o.decoded >= 65536 && o.decoded % 65536 == e.expectedSize) return QDX_VERDICT_WRAPPED;
    return QDX_VERDICT_SIZE_DISAGREES;
}

Oracle Inflate(const Expected &e, const uint8_t *data, size_t size) {
    Oracle o;
    o.digest = EmptyDigest;
    const int64_t available = int64_t(size) > e.streamOffset ? int64_t(size) - e.streamOffset : 0;
    if (available > 0) {
        z_stream z{};
        Check(inflateInit(&z) == Z_OK, "the oracle's inflateInit failed");
        z.next_in = const_cast<uint8_t *>(data + e.streamOffset);
        z.avail_in = uInt(available);
        std::vector<unsigned char> out(1 << 16);
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            o.zlibResult = inflate(&z, Z_NO_FLUSH);
            const size_t produced = out.size() - z.avail_out;
            o.digest = Digest(o.digest, out.data(), produced);
            o.decoded += int64_t(produced);
            if (produced == 0 && o.zlibResult == Z_OK)
                o.zlibResult = Z_BUF_ERROR;  // no progress: input used up
        } while (o.zlibResult == Z_OK);
        inflateEnd(&z);
    }
    o.result = OracleResult(e, o);
    o.verdict = OracleVerdict(e, o, size);
    return o;
}

// What the decompressor handed to the callback. The callback is a plain
// function pointer, so its record is file-wide.
struct Chunks {
    int64_t room = 0;
    int32_t stopAt = -1;  // the call that asks to stop; -1: none
    int32_t calls = 0;
    int64_t bytes = 0;
    uint64_t digest = EmptyDigest;
    bool stopped = false;
    bool shortChunkSeen = false;
} chunks;

int32_t TakeChunk(const unsigned char *buffer, int32_t count) {
    Check(count > 0, "callback got a count below 1");
    Check(!chunks.stopped, "callback called again after it asked to stop");
    Check(count <= chunks.room, "chunk larger than the chunk buffer");
    // inflate only returns a part-filled buffer when the input is used up,
    // the stream ended or failed: no chunk may follow that.
    Check(!chunks.shortChunkSeen, "a chunk followed one that did not fill the chunk buffer");
    chunks.shortChunkSeen = count < chunks.room;
    chunks.digest = Digest(chunks.digest, buffer, size_t(count));  // reads every byte
    chunks.bytes += count;
    if (chunks.calls++ == chunks.stopAt) {
        chunks.stopped = true;
        return -1;
    }
    return 0;
}

// The last byte is the trailer's in most containers, which no reader looks
// at, so it is free to pick a stop: ...1010 in its low bits asks to stop on the
// call its top two bits give.
int32_t StopCall(const uint8_t *data, size_t size) {
    if (size == 0 || (data[size - 1] & 0x0F) != 0x0A) return -1;
    return data[size - 1] >> 6;
}

struct Output {
    bool exists = false;
    int64_t size = 0;
    uint64_t digest = EmptyDigest;
};

Output ReadOutput(const std::string &name) {
    Output out;
    std::FILE *file = std::fopen(name.c_str(), "rb");
    if (!file) return out;
    out.exists = true;
    unsigned char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        out.digest = Digest(out.digest, block, got);
        out.size += int64_t(got);
    }
    std::fclose(file);
    return out;
}

void WriteInput(const std::string &name, const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(name.c_str(), "wb");
    Check(file != nullptr, "can't create the input file");
    Check(std::fwrite(data, 1, size, file) == size, "can't write the input file");
    Check(std::fclose(file) == 0, "can't close the input file");
}

void CheckInspect(int32_t result, const QdxContainerInfo &info, const Expected &e, const uint8_t *data,
                  size_t size) {
    Check(result == 0, "InspectContainer failed on a readable file");
    Check(info.probe == e.probe, "InspectContainer's probe differs from the marker scan");
    Check(info.has_magic == e.hasMagic, "has_magic wrong");
    Check(info.has_expected_size == e.hasExpectedSize, "has_expected_size wrong");
    Check(info.expected_size == e.expectedSize, "expected_size is not SizeWord + SizeByte");
    Check(info.file_size == int64_t(size), "file_size wrong");
    Check(info.stream_offset == e.streamOffset, "stream_offset is not where the stream starts");
    Check(info.stream_length >= 0 && info.decoded_size >= 0, "negative length or size");
    Check(info.stream_length == 0 || info.stream_offset + info.stream_length <= int64_t(size),
          "stream runs past the end of the file");
    Check(!info.adler_ok || info.stream_ended, "Adler-32 matched on a stream that did not end");
    Check(info.stream_ended || (!info.adler_ok && !info.has_trailer),
          "a stream that did not end has a check value or a trailer");

    const int64_t after = info.stream_offset + info.stream_length;
    const bool trailerFollows = after + 2 <= int64_t(size) && data[after] == ContainerTrailer[0] &&
                                data[after + 1] == ContainerTrailer[1];
    Check(!info.has_trailer || trailerFollows, "has_trailer without DE F3 after the stream");
    Check(!info.adler_ok || info.has_trailer == trailerFollows, "has_trailer misses DE F3");
}

void CheckDecompress(int32_t result, const Output &out, const QdxContainerInfo &info, const Expected &e) {
    Check(out.exists, "no target file after decompressing");
    Check(out.size == chunks.bytes && out.digest == chunks.digest,
          "target differs from the chunks handed to the callback");
    // Unless the callback stopped it, the decompressor writes every byte the
    // stream decodes to, also when the stream is cut short or damaged.
    if (!chunks.stopped)
        Check(out.size == info.decoded_size, "decompress wrote other than InspectContainer decoded");

    if (e.hasExpectedSize) {
        // Only the size counts: the number written, or the mismatch code.
        const int32_t size = e.expectedSize;
        Check(result == (out.size == size ? size : -10000 * size), "result does not follow the size written");
        return;
    }
    const bool streamComplete = info.stream_ended && info.adler_ok;
    if (chunks.stopped) {
        Check(result == QDX_ERR_SOURCE, "a stop without ExpectedSize must give -1");
    } else if (result > 0) {
        Check(streamComplete && result == out.size, "success without a complete stream, or wrong count");
    } else {
        Check(result == -3 || result == -5, "unexpected failure code without ExpectedSize");
        Check(!streamComplete || out.size == 0, "a complete stream with output was refused");
        Check(!streamComplete || result == -5, "a complete stream without output must give -5");
    }
}

bool SameInfo(const QdxContainerInfo &a, const QdxContainerInfo &b) {
    return a.probe == b.probe && a.has_magic == b.has_magic && a.has_expected_size == b.has_expected_size &&
           a.expected_size == b.expected_size && a.file_size == b.file_size &&
           a.stream_offset == b.stream_offset && a.stream_length == b.stream_length &&
           a.stream_ended == b.stream_ended && a.adler_ok == b.adler_ok && a.decoded_size == b.decoded_size &&
           a.has_trailer == b.has_trailer && a.verdict == b.verdict &&
           a.decompress_result == b.decompress_result;
}

// What UnpackContainer handed to its sink.
struct Sunk {
    int64_t bytes = 0;
    uint64_t digest = EmptyDigest;
    int32_t calls = 0;
    int32_t stopAt = -1;
};

int32_t TakeSunk(void *context, const unsigned char *buffer, int32_t count) {
    auto *sunk = static_cast<Sunk *>(context);
    Check(count > 0, "sink got a count below 1");
    sunk->digest = Digest(sunk->digest, buffer, size_t(count));
    sunk->bytes += count;
    return sunk->calls++ == sunk->stopAt ? -1 : 0;
}

// The one pass must agree with the oracle, with InspectContainer and with
// what DecompressFileEx wrote and returned.
void CheckExtension(const std::string &source, const std::string &target, const Oracle &o,
                    const QdxContainerInfo &inspected, int32_t decompressResult, const Output &decompressed) {
    Sunk sunk;
    QdxContainerInfo info;
    Check(UnpackContainer(source.c_str(), target.c_str(), TakeSunk, &sunk, &info) == 0,
          "UnpackContainer failed on a readable file");
    const Output out = ReadOutput(target);
    Check(out.size == sunk.bytes && out.digest == sunk.digest, "extension target differs from its sink");
    Check(sunk.bytes == o.decoded && sunk.digest == o.digest, "extension bytes differ from zlib's inflate");
    Check(info.verdict == o.verdict, "verdict differs from the oracle's");
    Check(info.decompress_result == o.result, "decompress_result differs from the oracle's");
    Check(SameInfo(info, inspected), "UnpackContainer and InspectContainer disagree");
    if (!chunks.stopped) {
        Check(decompressResult == o.result, "DecompressFileEx's result differs from the oracle's");
        Check(decompressed.size == o.decoded && decompressed.digest == o.digest,
              "DecompressFileEx wrote other bytes than zlib's inflate");
    }
    if (sunk.calls > 0) {  // a stop on the first piece: the target holds exactly that piece
        Sunk stopped;
        stopped.stopAt = 0;
        Check(UnpackContainer(source.c_str(), target.c_str(), TakeSunk, &stopped, &info) == 0,
              "UnpackContainer failed when stopped");
        // What the first bytes alone decide stands; anything else is unknown after a stop.
        const bool decidedByHeader =
            o.verdict == QDX_VERDICT_NOT_CONTAINER || (info.has_magic && !info.has_expected_size);
        Check(info.verdict == (decidedByHeader ? o.verdict : QDX_VERDICT_STOPPED),
              "a stop is not reported as one");
        const Output held = ReadOutput(target);
        Check(held.size == stopped.bytes && held.digest == stopped.digest, "a stopped target differs");
    }
}

std::string Folder;  // a private temporary folder, made once

void RemoveFolder() {
    rmdir(Folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qdx_decode_fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("can't make a temporary folder");
    Folder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string source = Folder + "/input.qdx";
    const std::string target = Folder + "/output";
    WriteInput(source, data, size);
    const Expected e = Work(data, size);

    Check(ProbeContainer(source.c_str()) == e.probe, "ProbeContainer differs from the marker scan");

    chunks = Chunks{};
    chunks.room = e.chunkRoom;
    chunks.stopAt = StopCall(data, size);
    const int32_t result = DecompressFileEx(source.c_str(), target.c_str(), TakeChunk);
    Check(ResultText(result) != nullptr, "ResultText gave null");
    const Output out = ReadOutput(target);

    QdxContainerInfo info;
    const int32_t inspected = InspectContainer(source.c_str(), &info);
    CheckInspect(inspected, info, e, data, size);
    CheckDecompress(result, out, info, e);
    CheckExtension(source, target, Inflate(e, data, size), info, result, out);

    std::remove(source.c_str());
    std::remove(target.c_str());
    return 0;
}
