// Bytes for the tests, the benchmarks and the fuzz seeds: pages, zlib streams
// and containers built here byte by byte, so that what the codec writes and
// reads is checked against something that does not share its code.
//
// A container of an n-byte file: magic 12 34 00, SizeWord (little-endian) and
// SizeByte, whose sum is n's low 16 bits with its low byte in SizeByte, 87 65,
// the data start marker 08, the zlib stream (none when n is 0), trailer DE F3.
#ifndef QDX_SUPPORT_CONTAINER_BYTES_H
#define QDX_SUPPORT_CONTAINER_BYTES_H

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdx_support {

using Bytes = std::vector<unsigned char>;

inline const Bytes ContainerMagic = {0x12, 0x34, 0x00};
inline constexpr unsigned char DataStartMarker = 0x08;
inline const Bytes ContainerTrailer = {0xDE, 0xF3};
inline constexpr std::size_t HeaderSize = 9;

// The parts laid end to end; each part is any range of bytes.
template <typename... Parts>
Bytes Join(const Parts &...parts) {
    Bytes joined((std::size(parts) + ... + 0));
    auto next = joined.begin();
    ((next = std::copy(std::begin(parts), std::end(parts), next)), ...);
    return joined;
}

// `bytes` with `replacement` written over it from `offset` on.
inline Bytes Overwritten(Bytes bytes, std::size_t offset, const Bytes &replacement) {
    if (offset + replacement.size() > bytes.size()) throw std::out_of_range("Overwritten past the end");
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + std::ptrdiff_t(offset));
    return bytes;
}

// An HTML page of exactly `size` bytes, the same for the same seed: a table of
// device values and paragraphs of words, which zlib packs about 6:1 like real
// pages. A shorter page is the start of a longer one; no page holds 08.
inline Bytes Page(std::size_t size, unsigned seed = 20040717) {
    static const char *const words[] = {"device",  "status",   "port", "link",   "enabled", "disabled",
                                        "address", "gateway",  "mask", "uptime", "errors",  "packets",
                                        "admin",   "password", "save", "apply",  "the",     "of",
                                        "and",     "to",       "is",   "for",    "network", "time"};
    std::mt19937 random(seed);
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
    return Bytes(page.begin(), page.end());
}

// `plain` as one zlib stream at `level`, with a preset dictionary when one is
// given. Without one, the bytes are compress2's at that level.
inline Bytes ZlibStream(const Bytes &plain, int level = Z_DEFAULT_COMPRESSION, const Bytes &dictionary = {}) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflateInit failed");
    if (!dictionary.empty() && deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())) != Z_OK) {
        deflateEnd(&z);
        throw std::runtime_error("deflateSetDictionary failed");
    }
    Bytes stream(deflateBound(&z, uLong(plain.size())));
    z.next_in = const_cast<unsigned char *>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    const int result = deflate(&z, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return stream;
}

// What a header's two size fields hold; a reader expects word + byte bytes.
struct SizeFields {
    unsigned word = 0;  // SizeWord, at offsets 3 and 4
    unsigned byte = 0;  // SizeByte, at offset 5
};

// The fields for a plain file of n bytes: only its low 16 bits fit.
inline SizeFields SizeFieldsOf(std::uint64_t n) {
    return {unsigned(n & 0xFF00), unsigned(n & 0xFF)};
}

inline std::array<unsigned char, HeaderSize> Header(SizeFields fields) {
    return {ContainerMagic[0],
            ContainerMagic[1],
            ContainerMagic[2],
            static_cast<unsigned char>(fields.word & 0xFF),
            static_cast<unsigned char>(fields.word >> 8),
            static_cast<unsigned char>(fields.byte),
            0x87,
            0x65,
            DataStartMarker};
}

// `stream` behind a header claiming `fields`, followed by `trailer` (none when empty).
inline Bytes Wrap(const Bytes &stream, SizeFields fields, const Bytes &trailer = ContainerTrailer) {
    return Join(Header(fields), stream, trailer);
}

// The container a device writes for `plain`.
inline Bytes Container(const Bytes &plain) {
    return Wrap(plain.empty() ? Bytes() : ZlibStream(plain), SizeFieldsOf(plain.size()));
}

// A file without the nine-byte header: `lead`, the data start marker, then
// `rest`; readers find the stream by the marker alone.
inline Bytes Headerless(const Bytes &lead, const Bytes &rest) {
    return Join(lead, Bytes{DataStartMarker}, rest);
}

// The file's bytes; none when it can't be read.
inline Bytes ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or replaces the file with `bytes`; false when that fails.
inline bool WriteFile(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

}  // namespace qdx_support

#endif
