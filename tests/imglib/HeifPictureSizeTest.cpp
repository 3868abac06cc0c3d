// The sizes a HEIF file declares outside its ispe boxes, read before
// libheif decodes: HEVC sequence parameter sets (in hvcC boxes and in the
// items' data) and the canvases of grid and overlay items.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HeifPictureSize.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bits of a NAL unit's payload, escaped as an encoder escapes them.
class BitWriter {
public:
    void Put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            m_Bits.push_back(i < 64 && ((value >> i) & 1) != 0);
    }
    void Unsigned(uint32_t value) {  // ue(v)
        const uint64_t coded = uint64_t(value) + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        Put(0, length);
        Put(coded, length + 1);
    }
    Bytes Nal(uint8_t type) const {
        Bytes payload;
        for (size_t i = 0; i < m_Bits.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t b = 0; b < 8; ++b)
                byte = uint8_t(byte << 1 | (i + b < m_Bits.size() && m_Bits[i + b] ? 1 : 0));
            payload.push_back(byte);
        }
        Bytes nal = {uint8_t(type << 1), 1};
        int zeros = 0;
        for (uint8_t byte : payload) {
            if (zeros >= 2 && byte <= 3) {
                nal.push_back(3);
                zeros = 0;
            }
            nal.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return nal;
    }

private:
    std::vector<bool> m_Bits;
};

struct SpsCase {
    uint32_t subLayers;  // less one
    uint32_t chroma;     // chroma_format_idc
    uint32_t width, height;
};

Bytes Sps(const SpsCase &c) {
    BitWriter w;
    w.Put(0, 4);            // video parameter set
    w.Put(c.subLayers, 3);
    w.Put(1, 1);
    w.Put(0, 96);           // general profile, tier and level, all zeros
    for (uint32_t i = 0; i < c.subLayers; ++i)
        w.Put(3, 2);        // each sub-layer gives a profile and a level
    if (c.subLayers > 0)
        w.Put(0, 2 * (8 - c.subLayers));
    for (uint32_t i = 0; i < c.subLayers; ++i)
        w.Put(0, 88 + 8);
    w.Unsigned(0);          // its own number
    w.Unsigned(c.chroma);
    if (c.chroma == 3)
        w.Put(0, 1);
    w.Unsigned(c.width);
    w.Unsigned(c.height);
    w.Put(1, 1);            // what follows does not matter here
    return w.Nal(33);
}

TEST(HeifPictureSize, ASequenceParameterSetGivesItsCodedSize) {
    const SpsCase cases[] = {
        {0, 1, 1920, 1088},  // the usual photo, 4:2:0
        {0, 3, 64, 64},      // 4:4:4, with the separate-planes flag
        {2, 1, 4032, 3024},  // sub-layers with profiles and levels
        {6, 0, 63199, 65519},
        {0, 2, 1, 1},
    };
    for (const SpsCase &c : cases) {
        const Bytes nal = Sps(c);
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(kit::ReadHevcSpsSize(nal.data(), nal.size(), &width, &height)) << c.width << "x" << c.height;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // Cut before the sizes, it says nothing.
        EXPECT_FALSE(kit::ReadHevcSpsSize(nal.data(), 14, &width, &height));
    }
    Bytes pps = Sps({0, 1, 640, 480});
    pps[0] = 34 << 1;
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(kit::ReadHevcSpsSize(pps.data(), pps.size(), &width, &height));
}

// ---- a HEIF file's boxes, made here -------------------------------------

void Put32(Bytes *p, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        p->push_back(uint8_t(v >> s));
}
void Put16(Bytes *p, uint32_t v) {
    p->push_back(uint8_t(v >> 8));
    p->push_back(uint8_t(v));
}
Bytes Box(const char *type, const Bytes &body, bool full = false) {
    Bytes box;
    Put32(&box, uint32_t(8 + (full ? 4 : 0) + body.size()));
    box.insert(box.end(), type, type + 4);
    if (full)
        Put32(&box, 0);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes Infe(uint16_t id, const char *type) {
    Bytes body = {2, 0, 0, 0};
    Put16(&body, id);
    Put16(&body, 0);
    body.insert(body.end(), type, type + 4);
    body.push_back(0);  // its name, empty
    return Box("infe", body);
}
Bytes Hvcc(const Bytes &sps) {
    Bytes body(22, 0);
    body[0] = 1;
    body.push_back(1);  // one array
    body.push_back(33);
    Put16(&body, 1);
    Put16(&body, uint32_t(sps.size()));
    body.insert(body.end(), sps.begin(), sps.end());
    return Box("hvcC", body);
}
Bytes Grid(uint32_t width, uint32_t height, bool wide) {
    Bytes body = {0, uint8_t(wide ? 1 : 0), 0, 0};
    if (wide) {
        Put32(&body, width);
        Put32(&body, height);
    } else {
        Put16(&body, width);
        Put16(&body, height);
    }
    return body;
}

struct Item {
    uint16_t id;
    const char *type;
    uint16_t method;  // 0: in the file, 1: in idat
    uint32_t offset, length;
};

// ftyp, meta (iinf, iloc, idat, iprp with one hvcC), then mdat holding
// mdatBody; item offsets of method 0 count from mdat's body.
Bytes Heif(const std::vector<Item> &items, const Bytes &hvccSps, const Bytes &idat, const Bytes &mdatBody) {
    const Bytes ftyp = Box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
    Bytes infes;
    Put16(&infes, uint16_t(items.size()));
    for (const Item &item : items)
        infes = Cat({infes, Infe(item.id, item.type)});
    const Bytes iinf = Box("iinf", infes, true);
    const Bytes iprp = Box("iprp", Box("ipco", Hvcc(hvccSps)));
    const Bytes idatBox = Box("idat", idat);
    // iloc version 1: 4-byte offsets and lengths, no base offset.
    auto iloc = [&](uint32_t mdatAt) {
        Bytes body = {1, 0, 0, 0, 0x44, 0x00};
        Put16(&body, uint16_t(items.size()));
        for (const Item &item : items) {
            Put16(&body, item.id);
            Put16(&body, item.method);
            Put16(&body, 0);
            Put16(&body, 1);
            Put32(&body, item.method == 0 ? mdatAt + item.offset : item.offset);
            Put32(&body, item.length);
        }
        return Box("iloc", body);
    };
    const size_t metaSize = 12 + iinf.size() + iloc(0).size() + idatBox.size() + iprp.size();
    const uint32_t mdatAt = uint32_t(ftyp.size() + metaSize + 8);
    const Bytes meta = Box("meta", Cat({iinf, iloc(mdatAt), idatBox, iprp}), true);
    return Cat({ftyp, meta, Box("mdat", mdatBody)});
}

Bytes LengthPrefixed(const Bytes &nal) {
    Bytes out;
    Put32(&out, uint32_t(nal.size()));
    return Cat({out, nal});
}

kit::HeifPictureSize Largest(const Bytes &file, bool *pWalked = nullptr) {
    kit::HeifPictureSize size;
    const bool walked = kit::LargestDeclaredPicture(file.data(), file.size(), &size);
    if (pWalked)
        *pWalked = walked;
    return size;
}

TEST(HeifPictureSize, TheLargestOfHvccItemDataAndCanvasesIsFound) {
    const Bytes small = Sps({0, 1, 512, 512});
    const Bytes filler = {0x26, 0x01, 0xaf, 0x00};  // a slice, not a parameter set
    struct Case {
        const char *what;
        Bytes file;
        uint32_t width, height;
    };
    const Bytes tile = Cat({LengthPrefixed(filler), LengthPrefixed(Sps({0, 1, 70000, 300}))});
    const Case cases[] = {
        {"a tile whose hvcC is all",
         Heif({{1, "hvc1", 0, 0, 8}}, small, {}, LengthPrefixed(filler)), 512, 512},
        {"a parameter set inside the item's data",
         Heif({{1, "hvc1", 0, 0, uint32_t(tile.size())}}, small, {}, tile), 70000, 512},
        {"a grid's canvas in idat, 16-bit sizes",
         Heif({{1, "hvc1", 0, 0, 8}, {2, "grid", 1, 0, 8}}, small, Grid(63199, 65519, false), LengthPrefixed(filler)),
         63199, 65519},
        {"a grid's canvas in 32-bit sizes",
         Heif({{2, "grid", 1, 0, 12}}, small, Grid(100000, 7, true), {}), 100000, 512},
        {"an extent past the file is left out, as libheif cannot read it",
         Heif({{1, "hvc1", 0, 0, 4000}}, small, {}, tile), 512, 512},
    };
    for (const Case &c : cases) {
        const kit::HeifPictureSize size = Largest(c.file);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
    }
}

TEST(HeifPictureSize, ItemsLaidOverOneAnotherPastReasonAreRefused) {
    // Thousands of items over the same bytes of one-byte NAL units: each
    // walk is short, all of them together past the allowance.
    const Bytes units(160000, 0);
    std::vector<Item> items;
    for (uint16_t id = 1; id <= 3000; ++id)
        items.push_back({id, "hvc1", 0, 0, uint32_t(units.size())});
    bool walked = true;
    Largest(Heif(items, Sps({0, 1, 64, 64}), {}, units), &walked);
    EXPECT_FALSE(walked);
    // One item over them is walked.
    walked = false;
    Largest(Heif({items[0]}, Sps({0, 1, 64, 64}), {}, units), &walked);
    EXPECT_TRUE(walked);
}

}  // namespace
