/* qdx_unit.h -- the QDX container codec
 *
 * A QDX container holds one file as a zlib stream between a 9-byte header and
 * a 2-byte trailer:
 *
 *   offset 0   12 34 00           magic
 *   offset 3   SizeWord (LE16)    (n mod 65536) - (n mod 256)
 *   offset 5   SizeByte           n mod 256
 *   offset 6   87 65              fixed, never tested by readers
 *   offset 8   08                 data start marker
 *   offset 9   zlib stream        absent for an empty source
 *   9 + L      DE F3              trailer, never tested by readers
 *
 * Readers use ExpectedSize = SizeWord + SizeByte (0..65790) as the length the
 * decoded data must have; only the low 16 bits of the source size are stored.
 *
 * Every routine works on whole files given by name (UTF-8), blocks until done,
 * keeps no state between calls and returns a signed 32-bit result. Callers treat
 * a result above 0 as success. Sources are opened read-only without denying
 * other programs read or write access, and only regular files count as
 * openable sources. Every file opened is closed and every buffer freed on all
 * paths. The codec never prints.
 */
#ifndef QDX_UNIT_H
#define QDX_UNIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives each piece of decoded output, in order. The bytes belong to the
 * codec and are valid during the call only; count is always above 0.
 * A result below 0 asks the codec to stop. */
typedef int32_t (*ChunkCallback)(const unsigned char *buffer, int32_t count);

/* Result codes shared by the routines below. */
enum {
    QDX_ERR_SOURCE = -1,       /* the source can't be opened or read, or isn't a regular file;
                                  from the decompressor also: a stop asked by the callback
                                  of a source without ExpectedSize */
    QDX_ERR_TARGET = -2,       /* the target can't be created or written (also a short write,
                                  a failed flush or close, or a target that is the source) */
    QDX_ERR_INFLATE_INIT = -3, /* inflateInit failed */
    QDX_ERR_TOO_BIG = -4       /* a buffer size doesn't fit a signed 32-bit integer, or an
                                  allocation failed: nothing was converted */
};

/* CompressFile / CompressFileEx: turn the plain file `source` into the
 * container `target` (created or replaced). The zlib stream is made by one
 * compress() call at the default level into a buffer of compressBound(n) bytes,
 * so every non-empty source packs.
 *
 * The callback, when not null, receives the compressed stream (one call) and
 * then the two trailer bytes; its result for the trailer is ignored, and a stop
 * asked on the stream changes nothing else.
 *
 * Returns:
 *   > 0  success: the number of zlib-stream bytes written (container size minus
 *        QDX_CONTAINER_OVERHEAD)
 *     0  the source is empty; target is the 11-byte empty container
 *    -1  the source can't be opened (target not created or touched), or a read
 *        of it failed (target holds header and trailer only)
 *    -2  the target can't be created, written, flushed or closed, or it is the
 *        source itself (nothing is touched then)
 *    -4  the source is larger than a signed 32-bit size allows, or a buffer
 *        can't be allocated (target created and empty), or compress() ran out of
 *        memory (target holds header and trailer only)
 */
int32_t CompressFile(const char *source, const char *target);
int32_t CompressFileEx(const char *source, const char *target, ChunkCallback callback);

/* DecompressFile / DecompressFileEx: turn the container `source` into the plain
 * file `target` (created or replaced), handing each chunk to the callback as it
 * is written. A source with the magic bytes 12 34 00 has its stream at offset 9;
 * any other source has it right after the first 0x08 among its first 129
 * bytes, or at offset 0 when there is none. Whatever follows the stream is
 * ignored.
 *
 * Chunk buffer: ExpectedSize + 16 bytes when ExpectedSize > 0, so a source
 * below 64 KiB arrives as one chunk; otherwise 6 x the source file size.
 *
 * Returns, for a source that carries ExpectedSize (magic and at least 6 bytes):
 *   >= 0  the number of bytes written, which equals ExpectedSize
 *   -10000 x ExpectedSize (0 when ExpectedSize is 0)
 *         the number written differs: the stream was damaged or cut short, the
 *         callback asked to stop early, or the source was 64 KiB or more (its
 *         data is then complete, but the header holds only the low 16 bits)
 * for a source without ExpectedSize (no magic, or fewer than 6 bytes):
 *   > 0   the zlib stream ended properly and this many bytes (at least one)
 *         were written
 *   -1    the callback asked to stop
 *   -3    the stream is damaged (zlib's Z_DATA_ERROR; also a preset dictionary)
 *   -5    the stream was cut short before its end, or ended without any output
 *         (zlib's Z_BUF_ERROR)
 *   -4    also: more than 2 GiB - 1 bytes came out (all of them were written)
 * and in every case:
 *   -1    the source can't be opened or isn't a regular file (target untouched),
 *         or a read of it failed (target created and empty)
 *   -2    the target can't be created (nothing touched), or a write, flush or
 *         close of it failed, or it is the source itself
 *   -3    inflateInit failed (target created and empty)
 *   -4    6 x the source size or the source size doesn't fit a signed 32-bit
 *         integer, or a buffer can't be allocated (target created and empty)
 */
int32_t DecompressFile(const char *source, const char *target);
int32_t DecompressFileEx(const char *source, const char *target, ChunkCallback callback);

/* ProbeContainer: does `name` hold a container? A file is a container exactly
 * when one of its first 129 bytes is 0x08 (the data start marker).
 * Returns:
 *   1..129  a container: the position right after its first 0x08 byte
 *           (9 for a codec-written container, 5 or 6 when a size byte is 0x08)
 *   0       the file starts with the magic 12 34 00 but holds no 0x08
 *   -1      the file can't be opened or isn't a regular file
 *   -2      no magic and no 0x08 in its first 129 bytes
 */
int32_t ProbeContainer(const char *name);

/* The verdict of a decoding pass: whether a container's data can be trusted. */
typedef enum QdxVerdict {
    QDX_VERDICT_NONE = 0,           /* not examined (the routine failed) */
    QDX_VERDICT_COMPLETE = 1,       /* the stream ended with a good check value and its length agrees
                                       with the size field (or there is none and it holds data) */
    QDX_VERDICT_WRAPPED = 2,        /* complete, but 65,536 bytes or more: the length modulo 65,536
                                       is the size field, which holds only the low 16 bits */
    QDX_VERDICT_EMPTY = 3,          /* an empty container: size field 0 and no data, or a stream
                                       that holds nothing */
    QDX_VERDICT_SIZE_DISAGREES = 4, /* a complete stream whose length the size field contradicts */
    QDX_VERDICT_DAMAGED = 5,        /* the stream or its check value is wrong */
    QDX_VERDICT_CUT_SHORT = 6,      /* the file ends before the header or the stream does */
    QDX_VERDICT_NOT_CONTAINER = 7,  /* no data start marker: ProbeContainer gives 0 or -2 */
    QDX_VERDICT_STOPPED = 8         /* the sink asked to stop before the end */
} QdxVerdict;

/* What a decoding pass finds out about a file. */
typedef struct QdxContainerInfo {
    int32_t probe;             /* what ProbeContainer returns for the file */
    int32_t has_magic;         /* 1 when the file starts with 12 34 00 */
    int32_t has_expected_size; /* 1 when it has the magic and at least 6 bytes */
    int32_t expected_size;     /* SizeWord + SizeByte, 0 without has_expected_size */
    int64_t file_size;         /* bytes in the file */
    int64_t stream_offset;     /* where the decoder starts reading the stream */
    int64_t stream_length;     /* file bytes the stream took up to its end (zlib
                                  header, deflate data, Adler-32), or up to where
                                  decoding stopped */
    int32_t stream_ended;      /* 1 when the deflate data reached its final block */
    int32_t adler_ok;          /* 1 when the stream ended and its Adler-32 matched */
    int64_t decoded_size;      /* bytes the stream decodes to (up to where it stopped) */
    int32_t has_trailer;       /* 1 when DE F3 follows the ended stream */
    int32_t verdict;           /* a QdxVerdict */
    int32_t decompress_result; /* what DecompressFile returns for the file, but
                                  for its chunk buffer limit (-4) */
} QdxContainerInfo;

/* InspectContainer: decode `name` as the decompressor would, without writing,
 * and describe it in *info. Lets tools tell a truncated or damaged container
 * from a complete one of 64 KiB or more. Reads the file in blocks, so any size
 * can be examined.
 * Returns 0 when the file was examined (info filled in, whatever it holds);
 * -1 the file can't be opened, read, or isn't a regular file (info zeroed, probe
 * -1); -4 a buffer can't be allocated (info zeroed). */
int32_t InspectContainer(const char *name, QdxContainerInfo *info);

/* ProbeContainerEx: ProbeContainer that also says where the stream starts,
 * from the same first 129 bytes and without decoding anything. *info, when
 * not null, gets probe, has_magic, has_expected_size, expected_size, file_size
 * and stream_offset as InspectContainer would give them; every other field is
 * 0 (verdict QDX_VERDICT_NONE), as is every field but probe (-1) when the file
 * can't be opened or read.
 * Returns what ProbeContainer returns. */
int32_t ProbeContainerEx(const char *name, QdxContainerInfo *info);

/* ------------------------------------------------------------------------
 * Extension routines, for callers that need more than the routines above:
 * a callback with the caller's context, the verdict from the same pass that
 * unpacks, unpacking without a file, and packing bytes held in memory.
 */

/* Receives bytes in order; they belong to the codec and are valid during the
 * call only; count is always above 0. A result below 0 asks the codec to stop. */
typedef int32_t (*QdxSink)(void *context, const unsigned char *buffer, int32_t count);

/* Bytes a container adds to its stream: the 9-byte header and the 2-byte trailer. */
#define QDX_CONTAINER_OVERHEAD 11

/* Sizes from here on don't fit the size field: it holds only their low 16 bits. */
#define QDX_SIZE_FIELD_RANGE 65536

/* UnpackContainer: decode the container `source` in one pass, reading it in
 * blocks: the bytes go to the file `target` (created or replaced) when it is
 * not null, and to `sink` (with `context`) when it is not null, in pieces of at
 * most 256 KiB; *info, when not null, describes the file and gives the verdict.
 * Any size decodes; nothing is limited to 32 bits but the pieces.
 * Returns 0 when the source was decoded as far as it goes (the verdict says
 * whether the bytes can be trusted; the target then holds them, also for a
 * damaged container), or:
 *   -1  the source can't be opened or read, or isn't a regular file
 *   -2  the target can't be created, written, flushed or closed, or is the source
 *   -3  inflateInit failed
 *   -4  a buffer can't be allocated
 * and *info is then zeroed. */
int32_t UnpackContainer(const char *source, const char *target, QdxSink sink, void *context,
                        QdxContainerInfo *info);

/* PackBytes: pack `size` bytes at `bytes` into a container, exactly as
 * CompressFile would pack a file holding them, and write it to the file
 * `target` (created or replaced) when that is not null, and hand the whole
 * container to `sink` (one call) when that is not null.
 * Returns what CompressFile returns: > 0 the stream length, 0 for no bytes
 * (the 11-byte empty container), -2 the target can't be created or written, or
 * the sink asked to stop, -4 too large or out of memory (nothing written). */
int32_t PackBytes(const unsigned char *bytes, int64_t size, const char *target, QdxSink sink, void *context);

/* A short lower-case English text for a result of the routines above, for
 * messages to people: "source can't be opened", "size differs from header",
 * and so on. Never null. */
const char *ResultText(int32_t result);

/* The program's version, author and release date. */
const char *VersionText(void);     /* "1.04.7" */
const char *AuthorText(void);      /* "Tarvel" */
const char *ReleaseDateText(void); /* "17th July 2004" */

#ifdef __cplusplus
}
#endif

#endif /* QDX_UNIT_H */
