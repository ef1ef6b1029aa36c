// The container's bytes: header, data start marker, trailer, and where a
// reader finds the stream. Internal to the codec.
#ifndef QDX_CONTAINER_FORMAT_H
#define QDX_CONTAINER_FORMAT_H

#include <cstdint>

#include "qdx_unit.h"

namespace qdx_codec {

extern const unsigned char ContainerTrailer[2];
const int HeaderSize = 9;
const int TrailerSize = 2;
static_assert(HeaderSize + TrailerSize == QDX_CONTAINER_OVERHEAD, "a container's own bytes");
const int DataStartScanLength = 129;
const int64_t SizeFieldRange = QDX_SIZE_FIELD_RANGE;

// Fills the 9 header bytes for a source of n bytes.
void BuildHeader(int64_t n, unsigned char *header);

// Where a reader finds the stream, and what size it must decode to.
struct Layout {
    bool hasMagic = false;
    bool hasExpectedSize = false;
    int32_t expectedSize = 0;
    int64_t streamOffset = 0;
};

// Reads the header from the file's first bytes, or scans them for the marker
// when there is none. `length` is what the file holds of them (all of the
// file when shorter than the scan).
Layout LocateStream(const unsigned char *bytes, int64_t length);

// What ProbeContainer reports for a file starting with these bytes.
int32_t ProbeResult(const unsigned char *bytes, int64_t length);

}  // namespace qdx_codec

#endif
