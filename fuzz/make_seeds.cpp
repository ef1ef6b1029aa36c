// make_fuzz_seeds FOLDER -- writes the starting corpus for decode_fuzz:
// containers the codec writes for pages of several sizes, containers from
// other writers, and damaged or odd files the readers must survive.

#include "qdx_unit.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::string Folder;

void Die(const std::string &what) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", what.c_str());
    std::exit(1);
}

void Save(const std::string &name, const Bytes &bytes) {
    const std::string path = Folder + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        Die("can't write " + path);
}

Bytes Load(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) Die("can't read " + path);
    Bytes bytes;
    unsigned char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return bytes;
}

// Text lines of a device's status page, cut to `size` bytes; never holds 0x08.
Bytes Page(size_t size) {
    std::string text;
    for (unsigned line = 0; text.size() < size; ++line)
        text += "<tr><td>port " + std::to_string(line % 24) + "</td><td class=\"v\">" +
                std::to_string(line * 7919 % 100000) + "</td></tr>\r\n";
    text.resize(size);
    return Bytes(text.begin(), text.end());
}

// Bytes that hardly compress.
Bytes Noise(size_t size) {
    Bytes bytes(size);
    uint32_t state = 2463534242u;
    for (auto &b : bytes) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = static_cast<unsigned char>(state);
    }
    return bytes;
}

// The codec's own container of `plain`.
Bytes CodecContainer(const Bytes &plain) {
    const std::string source = Folder + "/plain.tmp", target = Folder + "/packed.tmp";
    Save("plain.tmp", plain);
    if (CompressFile(source.c_str(), target.c_str()) < 0) Die("CompressFile failed");
    Bytes container = Load(target);
    std::remove(source.c_str());
    std::remove(target.c_str());
    return container;
}

Bytes ZlibStream(const Bytes &plain, int level, const Bytes &dictionary = {}) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) Die("deflateInit failed");
    if (!dictionary.empty() && deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())) != Z_OK)
        Die("deflateSetDictionary failed");
    Bytes stream(deflateBound(&z, uLong(plain.size())));
    z.next_in = const_cast<unsigned char *>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) Die("deflate failed");
    stream.resize(z.total_out);
    deflateEnd(&z);
    return stream;
}

// A container around `stream` whose size fields say sizeWord + sizeByte.
Bytes Wrap(const Bytes &stream, unsigned sizeWord, unsigned sizeByte) {
    Bytes c = {0x12,
               0x34,
               0x00,
               static_cast<unsigned char>(sizeWord & 0xFF),
               static_cast<unsigned char>(sizeWord >> 8),
               static_cast<unsigned char>(sizeByte),
               0x87,
               0x65,
               0x08};
    c.insert(c.end(), stream.begin(), stream.end());
    c.insert(c.end(), {0xDE, 0xF3});
    return c;
}

Bytes Cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void WriteCodecContainers() {
    const size_t sizes[] = {0, 1, 5, 264, 2053, 4660, 20000, 65536, 70000};
    for (size_t size : sizes) Save("codec-page-" + std::to_string(size), CodecContainer(Page(size)));
    Save("codec-noise-3000", CodecContainer(Noise(3000)));
}

void WriteOtherWriters(const Bytes &page) {
    const unsigned n = unsigned(page.size());
    for (int level : {0, 1, 9})
        Save("level-" + std::to_string(level), Wrap(ZlibStream(page, level), n & 0xFF00, n & 0xFF));
    Save("split-sizeword-low", Wrap(ZlibStream(page, 6), n - 255, 255));
    Save("preset-dictionary", Wrap(ZlibStream(page, 6, Page(300)), n & 0xFF00, n & 0xFF));

    Bytes odd = Wrap(ZlibStream(page, 6), n & 0xFF00, n & 0xFF);
    Save("no-trailer", Bytes(odd.begin(), odd.end() - 2));
    odd[6] = odd[7] = odd[8] = 0;
    Save("bytes-6-to-8-zero", odd);

    // A header far smaller than the data: many chunks, and a stop on the
    // second one (the appended 0x4A, which no reader looks at).
    const Bytes manyChunks = Wrap(ZlibStream(page, 6), 0, 100);
    Save("many-chunks", manyChunks);
    Save("many-chunks-stop-second", Cat(manyChunks, {0x4A}));
}

void WriteBroken(const Bytes &page) {
    const Bytes container = CodecContainer(page);
    Save("cut-in-stream", Bytes(container.begin(), container.begin() + container.size() / 2));
    Save("cut-in-adler", Bytes(container.begin(), container.end() - 4));
    Bytes flipped = container;
    flipped[flipped.size() / 2] ^= 0x10;
    Save("bit-flipped", flipped);
    Bytes badAdler = container;
    badAdler[badAdler.size() - 3] ^= 0xFF;
    Save("wrong-adler", badAdler);

    Bytes noMagic = container;
    noMagic[1] = 0x35;
    Save("no-magic", noMagic);
    Save("no-magic-stop-first", Cat(noMagic, {0x0A}));
    Save("raw-stream", ZlibStream(page, 6));
    Save("raw-empty-stream", ZlibStream({}, 6));

    Bytes backspace = Page(40);
    backspace.push_back(0x08);
    Save("backspace-at-40-plain", Cat(backspace, Page(200)));
    Save("backspace-at-40-stream", Cat(backspace, ZlibStream(page, 6)));

    Save("empty", {});
    Save("magic-only", {0x12, 0x34, 0x00});
    Save("magic-two-bytes", {0x12, 0x34});
    Save("magic-five-bytes", {0x12, 0x34, 0x00, 0x00, 0x10});
    Save("header-only", Bytes(container.begin(), container.begin() + 9));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) Die("usage: make_fuzz_seeds FOLDER");
    Folder = argv[1];
    const Bytes page = Page(4660);
    WriteCodecContainers();
    WriteOtherWriters(page);
    WriteBroken(page);
    return 0;
}
