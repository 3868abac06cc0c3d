#include "FaultMutations.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>

#include <zlib.h>

#include "HostileImages.h"

namespace faults {
namespace {

// splitmix64: a small deterministic generator, so every run builds the same
// corpus and a failure names a file that can be made again.
struct Random {
    uint64_t state;
    explicit Random(const std::string &key) : state(1469598103934665603ull) {
        // Xor then multiply for each character makes the order of characters count, so seeds with
        // different names start from different states.
        for (unsigned char c : key) state = (state ^ c) * 1099511628211ull;
    }
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The result lies in 0 to n - 1. An n of 0 gives 0 without dividing by zero, and without
    // advancing the generator.
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
};

// None of these accessors checks bounds: the caller must already know that at plus the field's
// width fits in b. The casts come before the shifts because a byte of 0x80 or more, promoted to
// int and shifted by 24, would not fit.
uint32_t GetBE32(const Bytes &b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void SetBE32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBE16(const Bytes &b, size_t at) { return (uint32_t(b[at]) << 8) | b[at + 1]; }
// Only the low 16 bits are stored, so 65536 would be written as 0. Callers keep their values
// within 0xFFFF.
void SetBE16(Bytes &b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
uint32_t GetLE16(const Bytes &b, size_t at) { return b[at] | (uint32_t(b[at + 1]) << 8); }
void SetLE16(Bytes &b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t GetLE32(const Bytes &b, size_t at) { return GetLE16(b, at) | (GetLE16(b, at + 2) << 16); }
void SetLE32(Bytes &b, size_t at, uint32_t v) {
    SetLE16(b, at, v & 0xFFFF);
    SetLE16(b, at + 2, v >> 16);
}

// ---- format walkers: where the length, size and colour-map fields are ----

struct PngChunk {
    size_t at;  // offset of the length field
    // The length as read during the walk. Patching the bytes afterwards does not update it, which
    // is why PngFixCrc reads the field again.
    uint32_t length;
    std::string type;
};

// Lists chunks by following their length fields from behind the 8-byte signature, which is not
// checked. The 12 counts a chunk's length, type and CRC fields, the least a chunk can take.
std::vector<PngChunk> PngChunks(const Bytes &b) {
    std::vector<PngChunk> chunks;
    size_t p = 8;
    while (p + 12 <= b.size()) {
        PngChunk c{p, GetBE32(b, p), std::string(b.begin() + p + 4, b.begin() + p + 8)};
        chunks.push_back(c);
        // A chunk that claims more data than is left has already been listed, but nothing behind
        // it can be found. The subtraction cannot wrap, since the loop condition proved p + 12 <=
        // b.size().
        if (c.length > b.size() - p - 12) break;
        p += 12 + c.length;
    }
    return chunks;
}

// The CRC covers the type and the data but not the length field. For a chunk at 8 with 13 data
// bytes it runs over the 17 bytes from 12 to 28 and is stored at 29.
void PngFixCrc(Bytes &b, const PngChunk &c) {
    uint32_t length = GetBE32(b, c.at);
    // A chunk that runs past the end has no place for a CRC and stays as it is.
    if (c.at + 12 + length > b.size()) return;
    uLong crc = crc32(0L, b.data() + c.at + 4, 4 + length);
    SetBE32(b, c.at + 8 + length, static_cast<uint32_t>(crc));
}

struct JpegSegment {
    size_t at;  // offset of the marker's 0xFF
    uint8_t marker;
};

std::vector<JpegSegment> JpegSegments(const Bytes &b) {
    std::vector<JpegSegment> segments;
    size_t p = 2;
    while (p + 4 <= b.size() && b[p] == 0xFF) {
        uint8_t m = b[p + 1];
        // The end marker has no length field to damage, so it is not listed. Start of scan has
        // one, so it is listed before it ends the walk.
        if (m == 0xD9) break;
        segments.push_back({p, m});
        if (m == 0xDA) break;  // entropy-coded data follows
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20. Even a length of 0 moves p on by 2, so the loop ends.
        p += 2 + GetBE16(b, p + 2);
    }
    return segments;
}

// The three codes left out lie in the range but are not frame headers. 0xC4, for one, holds
// Huffman tables, and Dimensions would write a picture size into them.
bool IsSof(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

struct GifLayout {
    // Both stay 0 when the file has no global colour map.
    size_t globalMapAt = 0, globalMapBytes = 0;
    std::vector<size_t> imageDescriptors;  // offsets of the 0x2C
    std::vector<size_t> codeSizes;         // offsets of the LZW minimum code size
    std::vector<size_t> blockSizes;        // offsets of sub-block size bytes
};

GifLayout WalkGif(const Bytes &b) {
    GifLayout g;
    if (b.size() < 13) return g;
    // The signature takes 6 bytes and the screen descriptor 7; the flags at offset 10 tell whether
    // a global map follows.
    size_t p = 13;
    if (b[10] & 0x80) {
        g.globalMapAt = 13;
        // The low three bits n stand for 2^(n+1) entries of 3 bytes: 0 gives 6 bytes and 7 gives
        // 768.
        g.globalMapBytes = 3u << ((b[10] & 7) + 1);
        p += g.globalMapBytes;
    }
    // Moves q past a run of sub-blocks and its zero terminator. On a file that is cut off, q ends
    // up beyond the end, which the outer loop's condition catches.
    auto subBlocks = [&](size_t &q) {
        int kept = 0;
        while (q < b.size() && b[q] != 0) {
            // Only the first four sizes of each run are kept, so a long picture does not multiply
            // the cases.
            if (kept++ < 4) g.blockSizes.push_back(q);
            q += 1 + b[q];
        }
        ++q;
    };
    while (p < b.size()) {
        if (b[p] == 0x21 && p + 2 < b.size()) {
            p += 2;
            subBlocks(p);
        } else if (b[p] == 0x2C && p + 10 <= b.size()) {
            g.imageDescriptors.push_back(p);
            uint8_t packed = b[p + 9];
            p += 10;
            if (packed & 0x80) p += 3u << ((packed & 7) + 1);
            // A local colour map may claim more bytes than the file has, and then there is no code
            // size to record.
            if (p >= b.size()) break;
            g.codeSizes.push_back(p);
            ++p;
            subBlocks(p);
        } else {
            // The trailer or an unknown byte ends the walk; what was found up to here is still
            // returned.
            break;
        }
    }
    return g;
}

struct TiffEntry {
    size_t at;  // offset of the 12-byte entry
    uint16_t tag;
};

struct TiffLayout {
    bool bigEndian = false;
    size_t ifdAt = 0;
    std::vector<TiffEntry> entries;
};

// Reads the first directory only. The byte order comes from the first byte alone: 'M' means
// big-endian, anything else is taken as little-endian.
TiffLayout WalkTiff(const Bytes &b) {
    TiffLayout t;
    if (b.size() < 8) return t;
    t.bigEndian = b[0] == 'M';
    auto u16 = [&](size_t at) { return t.bigEndian ? GetBE16(b, at) : GetLE16(b, at); };
    auto u32 = [&](size_t at) {
        return t.bigEndian ? GetBE32(b, at) : GetLE32(b, at);
    };
    t.ifdAt = u32(4);
    // ifdAt is already set here although it points past the file, so a caller must check it again
    // before writing there, as TiffLengths does.
    if (t.ifdAt + 2 > b.size()) return t;
    uint32_t count = u16(t.ifdAt);
    // Bounded by the file's size as well as by the count, so each listed entry has all 12 bytes.
    // With the directory at 8, entry 1 starts at 22.
    for (uint32_t i = 0; i < count && t.ifdAt + 2 + 12 * (i + 1) <= b.size(); ++i) {
        size_t at = t.ifdAt + 2 + 12 * i;
        t.entries.push_back({at, static_cast<uint16_t>(u16(at))});
    }
    return t;
}

// The first value of a SHORT or LONG entry.
uint32_t TiffValue(const Bytes &b, const TiffLayout &t, const TiffEntry &e) {
    const uint32_t type = t.bigEndian ? GetBE16(b, e.at + 2) : GetLE16(b, e.at + 2);
    // A SHORT sits in the first two bytes of the 4-byte value field. Read as 32 bits in a
    // big-endian file, a width of 5 would come out as 327680.
    if (type == 3) return t.bigEndian ? GetBE16(b, e.at + 8) : GetLE16(b, e.at + 8);
    return t.bigEndian ? GetBE32(b, e.at + 8) : GetLE32(b, e.at + 8);
}

void TiffSet32(Bytes &b, bool bigEndian, size_t at, uint32_t v) {
    if (bigEndian) SetBE32(b, at, v);
    else SetLE32(b, at, v);
}
void TiffSet16(Bytes &b, bool bigEndian, size_t at, uint32_t v) {
    if (bigEndian) SetBE16(b, at, v);
    else SetLE16(b, at, v);
}

// ---- the mutations ----

class FaultSink {
public:
    FaultSink(const Seed &seed, std::vector<Fault> &out) : m_seed(seed), m_out(out) {}
    // mustFail is set only where the file has to be refused. By default loading and failing are
    // both accepted.
    void Add(FaultKind kind, const std::string &what, Bytes bytes, bool mustFail = false) {
        m_out.push_back({m_seed.ext + "/" + m_seed.name + "/" + what, m_seed.ext, std::move(bytes), kind, mustFail});
    }
    const Seed &seed() const { return m_seed; }

private:
    // Both members are references, so the seed and the output list must outlive the sink.
    const Seed &m_seed;
    std::vector<Fault> &m_out;
};

void Truncations(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    const size_t n = b.size();
    // The three groups below overlap, most of all for small seeds. The set drops the duplicates,
    // so no cut is made twice.
    std::set<size_t> lengths;
    for (size_t i = 0; i < std::min<size_t>(n, 48); ++i) lengths.insert(i);
    // Spreads 39 cuts evenly over the file: for 100 bytes, i = 20 cuts at 50, while i = 1 gives 2,
    // which is already in the set.
    for (size_t i = 1; i < 40; ++i) lengths.insert(n * i / 40);
    // The test against n keeps n - back from wrapping around in files shorter than three bytes.
    for (size_t back = 1; back <= 3 && back <= n; ++back) lengths.insert(n - back);
    for (size_t len : lengths)
        if (len < n)
            sink.Add(FaultKind::Truncated, "cut" + std::to_string(len), Bytes(b.begin(), b.begin() + len));
}

void Flips(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    if (b.empty()) return;
    // Each seed has its own generator, so adding another seed leaves these flips alone. One more
    // draw inside the loop, though, changes every later case of this seed.
    Random rng(sink.seed().ext + sink.seed().name);
    for (int i = 0; i < 48; ++i) {
        Bytes m = b;
        const int count = 1 + static_cast<int>(rng.Below(4));
        std::string what = "flip";
        for (int k = 0; k < count; ++k) {
            // Half the flips land in the first bytes, where the headers are.
            size_t at = (rng.Below(2) == 0) ? rng.Below(std::min<size_t>(b.size(), 128)) : rng.Below(b.size());
            static const uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80};
            // Flipping a bit always changes the byte, but the other two ways may write the value
            // already there, so a case can equal its seed.
            switch (rng.Below(3)) {
                case 0: m[at] ^= static_cast<uint8_t>(1u << rng.Below(8)); break;
                case 1: m[at] = kValues[rng.Below(4)]; break;
                default: m[at] = static_cast<uint8_t>(rng.Next()); break;
            }
            what += "-" + std::to_string(at);
        }
        // PNG guards every chunk with a CRC: fix it on half of the flips so
        // they reach the decoder.
        if (sink.seed().ext == "png" && i % 2 == 1) {
            // This walks the damaged bytes, so a flipped length field changes which chunks are
            // found, and only those get a new CRC.
            PngFixAllCrcs(m);
            what += "-crc";
        }
        // The case number keeps names apart when two cases hit the same offsets.
        sink.Add(FaultKind::Flipped, what + "-" + std::to_string(i), std::move(m));
    }
}

void PngLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    for (const PngChunk &c : PngChunks(b)) {
        // Counted from the length field itself, so a chunk with rest data bytes would end 12 bytes
        // past the file: 8 for length and type, 4 for the CRC.
        const uint32_t rest = static_cast<uint32_t>(b.size() - c.at);
        for (uint32_t v : {0u, rest, rest + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            Bytes m = b;
            SetBE32(m, c.at, v);
            sink.Add(FaultKind::LengthPastEnd, c.type + "-length-" + std::to_string(v), std::move(m));
        }
    }
}

void JpegLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    for (const JpegSegment &s : JpegSegments(b)) {
        const uint32_t rest = static_cast<uint32_t>(b.size() - s.at);
        // Lengths 0 and 1 are smaller than the length field that they include, and 2 means an
        // empty segment. The minimum keeps rest + 8 from wrapping to a small 16-bit number; from a
        // rest of 65527 on, it equals the last value.
        for (uint32_t v : {0u, 1u, 2u, std::min(rest + 8, 0xFFFFu), 0xFFFFu}) {
            Bytes m = b;
            SetBE16(m, s.at + 2, v);
            sink.Add(FaultKind::LengthPastEnd, "marker" + std::to_string(s.marker) + "-length-" + std::to_string(v),
                     std::move(m));
        }
    }
}

void GifLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    const GifLayout g = WalkGif(b);
    for (size_t at : g.blockSizes) {
        Bytes m = b;
        // The block now swallows the size bytes behind it, or runs past the end if fewer than 255
        // bytes are left.
        m[at] = 0xFF;
        sink.Add(FaultKind::LengthPastEnd, "block" + std::to_string(at) + "-255", std::move(m));
    }
    for (size_t at : g.codeSizes)
        for (uint8_t v : {0, 1, 11, 12, 255}) {
            Bytes m = b;
            // The first LZW codes are one bit wider than this value and GIF allows at most 12
            // bits, so 11 is the last value that fits and 12 the first that does not.
            m[at] = v;
            sink.Add(FaultKind::LengthPastEnd, "codesize" + std::to_string(at) + "-" + std::to_string(v), std::move(m));
        }
    if (b.size() > 10) {  // a global colour table of 256 entries that the file does not hold
        Bytes m = b;
        // Sets the map flag and all three size bits, which claims 768 bytes of colours. Nothing is
        // inserted, so a reader takes the data behind the descriptor for colours.
        m[10] |= 0x87;
        sink.Add(FaultKind::LengthPastEnd, "global-map-256", std::move(m));
    }
    for (size_t at : g.imageDescriptors) {
        Bytes m = b;
        m[at + 9] |= 0x87;
        sink.Add(FaultKind::LengthPastEnd, "local-map-256-" + std::to_string(at), std::move(m));
    }
}

void TiffLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    const TiffLayout t = WalkTiff(b);
    const uint32_t past = static_cast<uint32_t>(b.size() + 16);
    // An offset just past the file tests the plain bounds check; 0xFFFFFFF0 tests the arithmetic,
    // since adding 16 to it in 32 bits gives 0.
    for (uint32_t v : {past, 0xFFFFFFF0u, 0u}) {
        Bytes m = b;
        TiffSet32(m, t.bigEndian, 4, v);
        sink.Add(FaultKind::LengthPastEnd, "ifd-offset-" + std::to_string(v), std::move(m));
    }
    if (t.ifdAt + 2 <= b.size()) {
        Bytes m = b;
        TiffSet16(m, t.bigEndian, t.ifdAt, 0xFFFF);
        sink.Add(FaultKind::LengthPastEnd, "ifd-count-65535", std::move(m));
    }
    for (const TiffEntry &e : t.entries) {
        const std::string tag = "tag" + std::to_string(e.tag);
        // Large counts aim at the size calculation: 0x7FFFFFFF four-byte values need more bytes
        // than 32 bits can count.
        for (uint32_t v : {0x7FFFFFFFu, 0xFFFFFFFFu, 0u}) {
            Bytes m = b;
            TiffSet32(m, t.bigEndian, e.at + 4, v);
            sink.Add(FaultKind::LengthPastEnd, tag + "-count-" + std::to_string(v), std::move(m));
        }
        for (uint32_t v : {past, 0xFFFFFFF0u}) {
            Bytes m = b;
            // For an entry whose data does not fit in four bytes this field is an offset,
            // otherwise the value itself, so the same patch yields either a bad pointer or an
            // absurd value.
            TiffSet32(m, t.bigEndian, e.at + 8, v);
            sink.Add(FaultKind::LengthPastEnd, tag + "-value-" + std::to_string(v), std::move(m));
        }
    }
}

void BmpLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    // The file header of 14 bytes and the info header of 40 must both be present, as the offsets
    // below reach into both.
    if (b.size() < 54) return;
    const uint32_t n = static_cast<uint32_t>(b.size());
    struct Field {
        size_t at;
        int width;
        const char *name;
        std::vector<uint32_t> values;
    };
    // Each value goes into its own copy, so one field at a time is wrong. An offbits of n puts the
    // pixels exactly at the end of the file, and 14 puts them on top of the info header.
    const Field fields[] = {
        {2, 4, "filesize", {0, n * 2}},
        {10, 4, "offbits", {n, n + 1, 0xFFFFFFFFu, 0, 14}},
        {14, 4, "headersize", {0, 12, 124, 0xFFFFFFFFu}},
        {26, 2, "planes", {0, 2}},
        {28, 2, "bitcount", {0, 2, 64, 0xFFFF}},
        {30, 4, "compression", {1, 2, 3, 4, 5, 0xFFFFFFFFu}},
        {34, 4, "sizeimage", {0xFFFFFFFFu}},
        {46, 4, "colorsused", {257, 0xFFFFFFFFu}},
    };
    for (const Field &f : fields)
        for (uint32_t v : f.values) {
            Bytes m = b;
            if (f.width == 2) SetLE16(m, f.at, v);
            else SetLE32(m, f.at, v);
            sink.Add(FaultKind::LengthPastEnd, std::string(f.name) + "-" + std::to_string(v), std::move(m));
        }
}

void TgaLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    if (b.size() < 18) return;
    struct Field {
        size_t at;
        int width;
        const char *name;
        std::vector<uint32_t> values;
    };
    // A value may match what the seed already holds, such as image type 2 in a file of that type.
    // That copy equals the seed, which does no harm because these cases do not set mustFail.
    const Field fields[] = {
        {0, 1, "idlength", {255}},
        {1, 1, "maptype", {0, 1, 2}},
        {2, 1, "imagetype", {0, 1, 2, 3, 4, 9, 10, 11, 32, 33, 255}},
        {3, 2, "mapfirst", {255, 0xFFFF}},
        {5, 2, "mapcount", {0, 257, 0xFFFF}},
        {7, 1, "mapbits", {0, 15, 16, 24, 32, 255}},
        {16, 1, "depth", {0, 1, 7, 8, 15, 16, 24, 32, 64, 255}},
        {17, 1, "descriptor", {0xFF, 0xC0}},
    };
    for (const Field &f : fields)
        for (uint32_t v : f.values) {
            Bytes m = b;
            if (f.width == 2) SetLE16(m, f.at, v);
            else m[f.at] = static_cast<uint8_t>(v);
            sink.Add(FaultKind::LengthPastEnd, std::string(f.name) + "-" + std::to_string(v), std::move(m));
        }
}

// Colour maps shorter than the indices the pixels use.
void ShortColourMaps(FaultSink &sink) {
    // Most branches remove entries and correct the stored count with them, so the file's structure
    // still adds up and only the pixel indices point past the map.
    const Seed &s = sink.seed();
    const Bytes &b = s.bytes;
    if (s.ext == "gif") {
        const GifLayout g = WalkGif(b);
        if (g.globalMapBytes > 6) {
            Bytes m = b;
            m.erase(m.begin() + g.globalMapAt + 6, m.begin() + g.globalMapAt + g.globalMapBytes);
            // This has to agree with the 6 bytes kept above, or the reader would look for the next
            // block in the wrong place. The map flag stays set.
            m[10] = static_cast<uint8_t>(m[10] & ~7);  // two entries
            sink.Add(FaultKind::IndexPastEnd, "global-map-2", std::move(m));
        }
    } else if (s.ext == "png") {
        for (const PngChunk &c : PngChunks(b)) {
            if (c.type != "PLTE" || c.length <= 6) continue;
            for (uint32_t entries : {0u, 1u, 2u}) {
                Bytes m = b;
                m.erase(m.begin() + c.at + 8 + entries * 3, m.begin() + c.at + 8 + c.length);
                SetBE32(m, c.at, entries * 3);
                // Must come after the new length is written, because PngFixCrc takes the length
                // from the bytes. With the old CRC a decoder could reject the chunk before using
                // the short palette.
                PngFixCrc(m, {c.at, entries * 3, c.type});
                sink.Add(FaultKind::IndexPastEnd, "plte-" + std::to_string(entries), std::move(m));
            }
        }
    } else if (s.ext == "tga" && b.size() >= 18 && b[1] == 1) {
        const uint32_t first = GetLE16(b, 3), count = GetLE16(b, 5), bits = b[7];
        // Rounds up to full bytes: 15-bit entries take 2.
        const size_t mapAt = 18 + b[0], entryBytes = (bits + 7) / 8;
        if (count > 4 && mapAt + count * entryBytes <= b.size()) {
            Bytes m = b;
            m.erase(m.begin() + mapAt + 4 * entryBytes, m.begin() + mapAt + count * entryBytes);
            SetLE16(m, 5, 4);
            sink.Add(FaultKind::IndexPastEnd, "map-4", std::move(m));
        }
        for (uint32_t f : {200u, 255u}) {
            Bytes m = b;
            // The map now claims to start at index f, so pixels with lower indices have no entry.
            // The name keeps the original first index.
            SetLE16(m, 3, f);
            sink.Add(FaultKind::IndexPastEnd, "map-first-" + std::to_string(f) + "-of-" + std::to_string(first),
                     std::move(m));
        }
    } else if (s.ext == "bmp" && b.size() >= 54) {
        const uint16_t bits = static_cast<uint16_t>(GetLE16(b, 28));
        if (bits <= 8) {  // two palette entries, pixels right behind them
            // Four bytes per entry: 64 at 4 bits, 1024 at 8. This relies on a seed with a 40-byte
            // info header and a full palette. At 1 bit the palette is 8 bytes already and the
            // erase removes nothing.
            const size_t paletteBytes = size_t(4) << bits;
            Bytes m = b;
            m.erase(m.begin() + 54 + 8, m.begin() + 54 + paletteBytes);
            SetLE32(m, 10, 54 + 8);
            SetLE32(m, 46, 2);
            // Taken after the erase, so that the stored file size matches the shortened file.
            SetLE32(m, 2, static_cast<uint32_t>(m.size()));
            sink.Add(FaultKind::IndexPastEnd, "palette-2", std::move(m));
        }
    } else if (s.ext == "tif") {
        const TiffLayout t = WalkTiff(b);
        for (const TiffEntry &e : t.entries) {
            if (e.tag != 320) continue;  // ColorMap
            // A map holds three values per colour, so 48 serves 16 colours where an 8-bit picture
            // needs 768, and 196608 claims far more than that. Only the count changes; the map
            // data stays in place.
            for (uint32_t count : {48u, 3u * 65536u}) {
                Bytes m = b;
                TiffSet32(m, t.bigEndian, e.at + 4, count);
                sink.Add(FaultKind::IndexPastEnd, "colormap-" + std::to_string(count), std::move(m));
            }
        }
    }
}

// Picture sizes: zero, the largest accepted side, and past the limit.
void Dimensions(FaultSink &sink) {
    const Seed &s = sink.seed();
    const Bytes &b = s.bytes;
    const bool wide = s.ext == "png" || s.ext == "tif" || s.ext == "bmp";
    std::vector<uint32_t> values{0, 1, 32768, 65535};
    // Only for formats with 32-bit size fields, as 16 bits would cut 65536 down to 0. 46341 is the
    // smallest side whose square, 2147488281, exceeds a signed 32-bit integer, and 0x80000000 is
    // negative when read as signed.
    if (wide) values.insert(values.end(), {65536u, 46341u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});

    // Applies (w, h) to every size field of the file; false if it has none.
    auto patch = [&](Bytes &m, uint32_t w, uint32_t h) -> bool {
        if (s.ext == "jpg") {
            bool any = false;
            for (const JpegSegment &seg : JpegSegments(m))
                if (IsSof(seg.marker) && seg.at + 9 <= m.size()) {
                    // Height comes before width in a frame header, behind the marker, the length
                    // and one byte of precision.
                    SetBE16(m, seg.at + 5, h);
                    SetBE16(m, seg.at + 7, w);
                    any = true;
                }
            return any;
        }
        if (s.ext == "png") {
            std::vector<PngChunk> chunks = PngChunks(m);
            if (chunks.empty() || chunks[0].type != "IHDR") return false;
            SetBE32(m, chunks[0].at + 8, w);
            SetBE32(m, chunks[0].at + 12, h);
            // Without a matching CRC a decoder could refuse the header for its checksum and never
            // look at the size.
            PngFixCrc(m, chunks[0]);
            return true;
        }
        if (s.ext == "gif") {
            GifLayout g = WalkGif(m);
            if (g.imageDescriptors.empty()) return false;
            SetLE16(m, 6, w);
            SetLE16(m, 8, h);
            // The screen and the first image get the same size, so the two do not contradict each
            // other. Left and top take the four bytes before the width.
            SetLE16(m, g.imageDescriptors[0] + 5, w);
            SetLE16(m, g.imageDescriptors[0] + 7, h);
            return true;
        }
        if (s.ext == "tif") {
            TiffLayout t = WalkTiff(m);
            bool any = false;
            for (const TiffEntry &e : t.entries)
                if (e.tag == 256 || e.tag == 257) {
                    // The seed may store its size as SHORT, which cannot hold 65536. Type, count
                    // and value therefore change together.
                    TiffSet16(m, t.bigEndian, e.at + 2, 4);  // LONG
                    TiffSet32(m, t.bigEndian, e.at + 4, 1);
                    TiffSet32(m, t.bigEndian, e.at + 8, e.tag == 256 ? w : h);
                    any = true;
                }
            return any;
        }
        if (s.ext == "bmp") {
            if (m.size() < 26) return false;
            SetLE32(m, 18, w);
            SetLE32(m, 22, h);
            return true;
        }
        if (s.ext == "tga") {
            if (m.size() < 18) return false;
            SetLE16(m, 12, w);
            SetLE16(m, 14, h);
            return true;
        }
        return false;
    };
    uint32_t w0 = 0, h0 = 0;  // the seed's own size, the other side of a pair
    if (s.ext == "bmp" && b.size() >= 26) {
        w0 = GetLE32(b, 18), h0 = GetLE32(b, 22);
    } else if (s.ext == "tga" && b.size() >= 18) {
        w0 = GetLE16(b, 12), h0 = GetLE16(b, 14);
    } else if (s.ext == "gif" && b.size() >= 10) {
        w0 = GetLE16(b, 6), h0 = GetLE16(b, 8);
    } else if (s.ext == "png" && b.size() >= 24) {
        w0 = GetBE32(b, 16), h0 = GetBE32(b, 20);
    } else if (s.ext == "jpg") {
        for (const JpegSegment &seg : JpegSegments(b))
            if (IsSof(seg.marker)) h0 = GetBE16(b, seg.at + 5), w0 = GetBE16(b, seg.at + 7);
    } else if (s.ext == "tif") {
        const TiffLayout t = WalkTiff(b);
        for (const TiffEntry &e : t.entries) {
            uint32_t v = TiffValue(b, t, e);
            if (e.tag == 256) w0 = v;
            if (e.tag == 257) h0 = v;
        }
    }
    auto mustFail = [&](uint32_t w, uint32_t h) {
        // BMP sizes are signed: a negative height is a top-down picture.
        const int64_t sw = s.ext == "bmp" ? int64_t(int32_t(w)) : int64_t(w);
        // Widened to 64 bits before abs, because the positive form of 0x80000000 does not fit in
        // 32 bits. It becomes 2147483648 and counts as past the limit.
        const int64_t sh = s.ext == "bmp" ? std::abs(int64_t(int32_t(h))) : int64_t(h);
        if (sw <= 0 || sh <= 0 || sw > kMaxSide || sh > kMaxSide) return true;
        // Both sides at the maximum: over 1 GiB at two or more bits a pixel.
        return sw == kMaxSide && sh == kMaxSide && s.minBits >= 2;
    };
    for (uint32_t v : values) {
        // Pairing v with the seed's own other side tests one bad field at a time; the pair of
        // equal sides added below tests the product.
        std::vector<std::pair<uint32_t, uint32_t>> pairs{{v, h0}, {w0, v}};
        // Both sides at 32768 would be a legal picture of up to a whole
        // gigabyte: too slow for every run, and the limit tests cover it.
        if (v != 32768) pairs.push_back({v, v});
        for (auto [w, h] : pairs) {
            Bytes m = b;
            // The size fields are missing whatever the value is, so no later value could be
            // patched either.
            if (!patch(m, w, h)) return;
            sink.Add(FaultKind::Dimension, "size-" + std::to_string(w) + "x" + std::to_string(h), std::move(m),
                     mustFail(w, h));
        }
    }
}


// ---- the newer formats: RIFF chunks (WebP), ISO BMFF boxes (AVIF, HEIF,
// a JPEG XL container) ----

struct RiffChunk {
    size_t at;  // offset of the fourcc
    std::string type;
};

std::vector<RiffChunk> RiffChunks(const Bytes &b) {
    std::vector<RiffChunk> chunks;
    size_t p = 12;
    while (p + 8 <= b.size()) {
        chunks.push_back({p, std::string(b.begin() + long(p), b.begin() + long(p) + 4)});
        const uint32_t size = GetLE32(b, p + 4);
        if (size > b.size() - p - 8) break;
        p += 8 + size + (size & 1);
    }
    return chunks;
}

struct BmffBox {
    size_t at;  // offset of the size field
    std::string type;
};

void WalkBoxes(const Bytes &b, size_t from, size_t to, int depth, std::vector<BmffBox> &out) {
    size_t p = from;
    while (p + 8 <= to && depth < 4) {
        const uint32_t size = GetBE32(b, p);
        const std::string type(b.begin() + long(p) + 4, b.begin() + long(p) + 8);
        out.push_back({p, type});
        if (size < 8 || size > to - p) break;
        if (type == "meta") WalkBoxes(b, p + 12, p + size, depth + 1, out);
        if (type == "iprp" || type == "ipco") WalkBoxes(b, p + 8, p + size, depth + 1, out);
        p += size;
    }
}

std::vector<BmffBox> BmffBoxes(const Bytes &b) {
    std::vector<BmffBox> boxes;
    if (b.size() >= 12 && (std::string(b.begin() + 4, b.begin() + 8) == "ftyp" ||
                           std::string(b.begin() + 4, b.begin() + 8) == "JXL "))
        WalkBoxes(b, 0, b.size(), 0, boxes);
    return boxes;
}

void RiffLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    if (b.size() < 20) return;
    const uint32_t n = static_cast<uint32_t>(b.size());
    for (uint32_t v : {0u, 4u, n, n + 8, 0xFFFFFFFFu}) {
        Bytes m = b;
        SetLE32(m, 4, v);
        sink.Add(FaultKind::LengthPastEnd, "riff-size-" + std::to_string(v), std::move(m));
    }
    for (const RiffChunk &c : RiffChunks(b)) {
        const uint32_t rest = static_cast<uint32_t>(b.size() - c.at - 8);
        for (uint32_t v : {0u, 1u, rest + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            Bytes m = b;
            SetLE32(m, c.at + 4, v);
            sink.Add(FaultKind::LengthPastEnd, c.type + "-size-" + std::to_string(v), std::move(m));
        }
    }
}

void BoxLengths(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    for (const BmffBox &box : BmffBoxes(b)) {
        const uint32_t rest = static_cast<uint32_t>(b.size() - box.at);
        for (uint32_t v : {0u, 1u, 7u, rest + 1, 0xFFFFFFFFu}) {
            Bytes m = b;
            SetBE32(m, box.at, v);
            sink.Add(FaultKind::LengthPastEnd, box.type + "-" + std::to_string(box.at) + "-size-" + std::to_string(v),
                     std::move(m));
        }
    }
}

// The sides the headers claim: an ispe box's (AVIF, HEIF), a VP8 or VP8X
// header's (WebP). A side of 0 or above 65535 must fail.
void ModernDimensions(FaultSink &sink) {
    const Bytes &b = sink.seed().bytes;
    const std::string &ext = sink.seed().ext;
    const std::vector<uint32_t> values{0, 1, 16383, 65535, 65536, 0x7FFFFFFFu, 0xFFFFFFFFu};
    if (ext == "avif" || ext == "heic") {
        for (const BmffBox &box : BmffBoxes(b)) {
            if (box.type != "ispe" || box.at + 20 > b.size()) continue;
            for (uint32_t v : values)
                for (size_t field : {box.at + 12, box.at + 16}) {
                    Bytes m = b;
                    SetBE32(m, field, v);
                    // libheif takes a zero ispe from the coded picture itself.
                    sink.Add(FaultKind::Dimension, "ispe-" + std::to_string(field) + "-" + std::to_string(v),
                             std::move(m), (v == 0 && ext == "avif") || v > uint32_t(kMaxSide));
                }
        }
    } else if (ext == "webp") {
        for (const RiffChunk &c : RiffChunks(b)) {
            if (c.type == "VP8X" && c.at + 18 <= b.size()) {
                for (uint32_t v : {0u, 1u, 0xFFFFFFu}) {
                    Bytes m = b;
                    m[c.at + 12] = uint8_t(v), m[c.at + 13] = uint8_t(v >> 8), m[c.at + 14] = uint8_t(v >> 16);
                    sink.Add(FaultKind::Dimension, "canvas-width-" + std::to_string(v + 1), std::move(m));
                }
            } else if (c.type == "VP8 " && c.at + 18 <= b.size()) {
                for (uint32_t v : {0u, 1u, 0x3FFFu}) {
                    Bytes m = b;
                    SetLE16(m, c.at + 14, v);
                    sink.Add(FaultKind::Dimension, "vp8-width-" + std::to_string(v), std::move(m), v == 0);
                }
            }
        }
    }
}

}  // namespace

const char *FaultKindName(FaultKind kind) {
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // kind added later.
    switch (kind) {
        case FaultKind::Truncated: return "truncated";
        case FaultKind::Flipped: return "flipped";
        case FaultKind::LengthPastEnd: return "length past end";
        case FaultKind::IndexPastEnd: return "colour map past end";
        case FaultKind::Dimension: return "size";
        case FaultKind::Hostile: return "hostile";
    }
    return "?";
}

void PngFixAllCrcs(Bytes &bytes) {
    // The list is made before the first write. Writing a CRC moves no bytes, so the offsets stay
    // valid throughout the loop.
    for (const PngChunk &c : PngChunks(bytes)) PngFixCrc(bytes, c);
}

std::vector<Fault> MakeFaults(const Seed &seed) {
    std::vector<Fault> faults;
    FaultSink sink(seed, faults);
    Truncations(sink);
    Flips(sink);
    if (seed.ext == "png") PngLengths(sink);
    if (seed.ext == "jpg") JpegLengths(sink);
    if (seed.ext == "gif") GifLengths(sink);
    if (seed.ext == "tif") TiffLengths(sink);
    if (seed.ext == "bmp") BmpLengths(sink);
    if (seed.ext == "tga") TgaLengths(sink);
    if (seed.ext == "webp") RiffLengths(sink);
    if (seed.ext == "avif" || seed.ext == "heic" || seed.ext == "jxl") BoxLengths(sink);
    ModernDimensions(sink);
    ShortColourMaps(sink);
    Dimensions(sink);
    return faults;
}

std::vector<Fault> MakeAllFaults() {
    std::vector<Fault> all;
    for (const Seed &seed : MakeAllSeeds()) {
        std::vector<Fault> some = MakeFaults(seed);
        // Moves the faults, so the file contents are not copied a second time; some is not used
        // afterwards.
        all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    // Added after the seeds' faults, so a new hostile file does not shift their positions.
    std::vector<Fault> hostile = MakeHostileFiles();
    all.insert(all.end(), std::make_move_iterator(hostile.begin()), std::make_move_iterator(hostile.end()));
    return all;
}

}  // namespace faults
