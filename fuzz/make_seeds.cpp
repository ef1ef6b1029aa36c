// make_fuzz_seeds FOLDER -- writes the starting corpus for decode_fuzz:
// containers of pages of several sizes as devices write them, containers from
// other writers, and damaged or odd files the readers must survive.

#include "container_bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qdx_support::Bytes;
using qdx_support::Container;
using qdx_support::Headerless;
using qdx_support::HeaderSize;
using qdx_support::Join;
using qdx_support::Page;
using qdx_support::SizeFieldsOf;
using qdx_support::Wrap;
using qdx_support::ZlibStream;

// Set once by main from its only argument; every seed file is written under it.
std::string Folder;

// Prints what failed and ends the run with status 1. It serves both for wrong usage and for any
// seed that can't be written.
void Die(const std::string &what) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", what.c_str());
    std::exit(1);
}

void Save(const std::string &name, const Bytes &bytes) {
    const std::string path = Folder + "/" + name;
    if (!qdx_support::WriteFile(path, bytes)) Die("can't write " + path);
}

// Bytes that hardly compress.
Bytes Noise(size_t size) {
    Bytes bytes(size);
    // A fixed nonzero start, so every run writes the same bytes. Xorshift never leaves zero once
    // it is there. Each step keeps only the low byte of the state.
    uint32_t state = 2463534242u;
    for (auto &b : bytes) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = static_cast<unsigned char>(state);
    }
    return bytes;
}

void WriteContainers() {
    // From empty and one byte up to past 65536, so both tiny pages and pages larger than 64 KiB
    // reach the readers.
    const size_t sizes[] = {0, 1, 5, 264, 2053, 4660, 20000, 65536, 70000};
    for (size_t size : sizes) Save("container-page-" + std::to_string(size), Container(Page(size)));
    Save("container-noise-3000", Container(Noise(3000)));
}

void WriteOtherWriters(const Bytes &page) {
    const auto fields = SizeFieldsOf(page.size());
    // zlib levels 0, 1 and 9: stored blocks, fastest and best compression. These give the readers
    // differently built streams of the same page.
    for (int level : {0, 1, 9}) Save("level-" + std::to_string(level), Wrap(ZlibStream(page, level), fields));
    // The two size values still add up to page.size(), for example 4405 + 255 for a 4660-byte
    // page. Only the way the sum is split differs.
    Save("split-sizeword-low", Wrap(ZlibStream(page, 6), {unsigned(page.size()) - 255, 255}));
    // A stream made with a 300-byte preset dictionary. Inflating it without one gives Z_NEED_DICT,
    // which decode_fuzz's oracle counts as damaged.
    Save("preset-dictionary", Wrap(ZlibStream(page, 6, Page(300)), fields));

    const Bytes stream = ZlibStream(page, 6);
    Save("no-trailer", Wrap(stream, fields, {}));
    // Zeroes bytes 6 to 8, between the size fields and the stream, which starts at byte 9 in
    // decode_fuzz's layout.
    Save("bytes-6-to-8-zero", qdx_support::Overwritten(Wrap(stream, fields), 6, {0, 0, 0}));

    // A header far smaller than the data: many chunks, and a stop on the
    // second one (the appended 0x4A, which no reader looks at).
    const Bytes manyChunks = Wrap(stream, {0, 100});
    Save("many-chunks", manyChunks);
    // 0x4A is 01001010: low bits 1010 ask for a stop, and the top bits 01 pick call 1, the second.
    Save("many-chunks-stop-second", Join(manyChunks, Bytes{0x4A}));
}

void WriteBroken(const Bytes &page) {
    const Bytes container = Container(page);
    Save("cut-in-stream", Bytes(container.begin(), container.begin() + container.size() / 2));
    Save("cut-in-adler", Bytes(container.begin(), container.end() - 4));
    Bytes flipped = container;
    // Flips one bit in the middle byte, which is likely inside the compressed data.
    flipped[flipped.size() / 2] ^= 0x10;
    Save("bit-flipped", flipped);
    Bytes badAdler = container;
    badAdler[badAdler.size() - 3] ^= 0xFF;
    Save("wrong-adler", badAdler);

    // Byte 1 becomes 0x35, so the first three bytes no longer match the container magic.
    const Bytes noMagic = qdx_support::Overwritten(container, 1, {0x35});
    Save("no-magic", noMagic);
    // 0x0A ends in 1010 with top bits 00, which asks for a stop on the first call.
    Save("no-magic-stop-first", Join(noMagic, Bytes{0x0A}));
    Save("raw-stream", ZlibStream(page, 6));
    // Compressing nothing still gives a complete zlib stream with a header and a check value.
    Save("raw-empty-stream", ZlibStream({}, 6));

    Save("backspace-at-40-plain", Headerless(Page(40), Page(200)));
    Save("backspace-at-40-stream", Headerless(Page(40), ZlibStream(page, 6)));

    Save("empty", {});
    Save("magic-only", {0x12, 0x34, 0x00});
    Save("magic-two-bytes", {0x12, 0x34});
    // Has the magic but only five bytes, one short of the size fields. decode_fuzz then expects
    // the cut-short verdict.
    Save("magic-five-bytes", {0x12, 0x34, 0x00, 0x00, 0x10});
    Save("header-only", Bytes(container.begin(), container.begin() + HeaderSize));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) Die("usage: make_fuzz_seeds FOLDER");
    Folder = argv[1];
    // One page shared by the other-writer and broken seeds.
    const Bytes page = Page(4660);
    WriteContainers();
    WriteOtherWriters(page);
    WriteBroken(page);
    return 0;
}
