/*
 * Writes the container's 9-byte header and finds where a file's stream begins. BuildHeader lays
 * down the magic, the source size split into a word and a byte, the fixed bytes and the data start
 * marker. LocateStream reads that size back when the magic is present. Without the magic,
 * LocateStream and ProbeResult both fall back on FindDataStart, which looks for the marker among
 * the file's first DataStartScanLength bytes.
 */
#include "container_format.h"

#include <cstring>

namespace qdx_codec {

const unsigned char ContainerTrailer[2] = {0xDE, 0xF3};

namespace {

const unsigned char ContainerMagic[3] = {0x12, 0x34, 0x00};
const unsigned char FixedBytes[2] = {0x87, 0x65};
const unsigned char DataStartMarker = 0x08;
const int SizeFieldsEnd = 6;  // the size fields end here; a shorter file has no ExpectedSize
const int32_t NoMarkerNoMagic = -2;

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

// Only the low 16 bits of n are kept. The word gets them with the low byte cleared, and the byte
// gets that low byte. For example, n = 70000 gives low16 4464, sizeByte 112 and sizeWord 4352, so
// header[3] is always 0.
void SplitSize(int64_t n, uint16_t *sizeWord, unsigned char *sizeByte) {
    const uint32_t low16 = static_cast<uint32_t>(n & 0xFFFF);
    *sizeByte = static_cast<unsigned char>(low16 & 0xFF);
    *sizeWord = static_cast<uint16_t>(low16 - *sizeByte);
}

}  // namespace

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

Layout LocateStream(const unsigned char *bytes, int64_t length) {
    Layout layout;
    layout.hasMagic = PassesMagic(bytes, length);
    if (layout.hasMagic) {
        if (length >= SizeFieldsEnd) {
            layout.hasExpectedSize = true;
            // The inverse of SplitSize: 4352 + 112 reads back as 4464.
            layout.expectedSize = (bytes[3] | bytes[4] << 8) + bytes[5];
        }
        // With the magic, the stream starts right after the header, wherever a marker byte may
        // fall within it.
        layout.streamOffset = HeaderSize;
    } else {
        layout.streamOffset = FindDataStart(bytes, length);
    }
    return layout;
}

int32_t ProbeResult(const unsigned char *bytes, int64_t length) {
    const int32_t position = FindDataStart(bytes, length);
    // Positive when a marker lies in the scan. 0 when only the magic is there, which info reports
    // as "starts like a container, but has no data marker".
    if (PassesMagic(bytes, length) || position > 0) return position;
    return NoMarkerNoMagic;
}

}  // namespace qdx_codec
