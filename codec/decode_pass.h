// The one decoding pass behind every reader: it finds the stream, inflates it
// once, writes and hands out the bytes, and gathers what the container is
// made of and whether it can be trusted. Internal to the codec.
#ifndef QDX_DECODE_PASS_H
#define QDX_DECODE_PASS_H

#include "codec_files.h"
#include "container_format.h"
#include "qdx_unit.h"

namespace qdx_codec {

// How the pass reads its source and cuts its output.
enum class PassMode {
    // The whole file in one read, and the chunks the decompressor's callback
    // is documented to get (ExpectedSize + 16, or 6 x the file size).
    WholeFile,
    // The file in blocks, the output in blocks: any size, little memory.
    Streaming,
};

// Where decoded bytes go; any of them may be absent.
struct PassOutput {
    int target = -1;  // a file descriptor
    ChunkCallback callback = nullptr;
    QdxSink sink = nullptr;
    void *context = nullptr;
};

// What the pass found.
struct PassReport {
    Layout layout;
    int32_t probe = 0;
    int64_t fileSize = 0;
    int64_t streamLength = 0;   // file bytes of the stream: header, data, check value
    bool streamEnded = false;   // the deflate data reached its final block
    bool checkPresent = false;  // all four check value bytes follow the deflate data
    bool checkMatches = false;
    bool hasTrailer = false;
    int64_t decoded = 0;
    int zlibResult = 0;    // how a checking zlib inflate would have ended
    bool stopped = false;  // a callback asked to stop
    bool writeFailed = false;
};

// Runs the pass over an opened source. Returns 0 when the source was read
// through (the report says what it held), or QDX_ERR_SOURCE (a read failed),
// QDX_ERR_INFLATE_INIT or QDX_ERR_TOO_BIG (sizes or memory).
int32_t RunDecodePass(Source &source, PassMode mode, const PassOutput &output, PassReport *report);

// What DecompressFileEx returns for the report.
int32_t DecompressResult(const PassReport &report);

// What a file's first bytes tell about it, as callers see it.
void DescribeHead(const Layout &layout, int32_t probe, int64_t fileSize, QdxContainerInfo *info);

// The report as callers see it, verdict included.
void DescribeContainer(const PassReport &report, QdxContainerInfo *info);

}  // namespace qdx_codec

#endif
