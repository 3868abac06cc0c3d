#include "HeifPictureSize.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "ByteIo.h"

namespace kit {

namespace {

constexpr int kSpsNalType = 33;
// Every field up to the picture's size lies within this many bytes of a
// sequence parameter set, with seven sub-layers and escapes.
constexpr size_t kSpsPrefixBytes = 512;

int NalType(const uint8_t *pNal) { return (pNal[0] >> 1) & 0x3f; }

// The bits of a NAL unit's payload, its emulation-prevention bytes (a 3
// after two zero bytes) taken out.
class RbspBits {
public:
    RbspBits(const uint8_t *p, size_t n) {
        int zeros = 0;
        for (size_t i = 0; i < n && m_Bytes.size() < kSpsPrefixBytes; ++i) {
            if (zeros >= 2 && p[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = p[i] == 0 ? zeros + 1 : 0;
            m_Bytes.push_back(p[i]);
        }
    }

    bool Bits(int count, uint32_t *pValue) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_Bit >= m_Bytes.size() * 8)
                return false;
            value = value << 1 | ((m_Bytes[m_Bit / 8] >> (7 - m_Bit % 8)) & 1u);
            ++m_Bit;
        }
        *pValue = value;
        return true;
    }
    bool Skip(size_t count) {
        m_Bit += count;
        return m_Bit <= m_Bytes.size() * 8;
    }
    // ue(v): an unsigned Exp-Golomb code.
    bool Unsigned(uint32_t *pValue) {
        int zeros = 0;
        uint32_t bit = 0;
        while (Bits(1, &bit) && bit == 0)
            if (++zeros > 31)
                return false;
        if (bit != 1)
            return false;
        uint32_t rest = 0;
        if (!Bits(zeros, &rest))
            return false;
        *pValue = uint32_t((uint64_t(1) << zeros) - 1 + rest);
        return true;
    }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Bit = 0;
};

// A box of an ISO base media file: its four-letter type and its payload.
struct Box {
    const uint8_t *pType;
    const uint8_t *pBody;
    size_t bodySize;
    bool Is(const char *type) const { return std::equal(type, type + 4, pType); }
};

// The boxes that follow one another in [p, p + n), up to the first that
// runs past the end.
std::vector<Box> BoxesIn(const uint8_t *p, size_t n) {
    std::vector<Box> boxes;
    size_t at = 0;
    while (n - at >= 8) {
        uint64_t boxSize = Be32(p + at);
        size_t header = 8;
        if (boxSize == 1) {
            if (n - at < 16)
                break;
            boxSize = uint64_t(Be32(p + at + 8)) << 32 | Be32(p + at + 12);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = n - at;
        }
        if (boxSize < header || boxSize > n - at)
            break;
        boxes.push_back(Box{p + at + 4, p + at + header, size_t(boxSize) - header});
        at += size_t(boxSize);
    }
    return boxes;
}

// A big-endian field of 0 to 8 bytes, moving *pAt past it.
bool Field(const uint8_t *p, size_t n, size_t *pAt, unsigned bytes, uint64_t *pValue) {
    if (bytes > 8 || *pAt > n || n - *pAt < bytes)
        return false;
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value = value << 8 | p[*pAt + i];
    *pAt += bytes;
    *pValue = value;
    return true;
}

struct Extent {
    const uint8_t *p;
    size_t n;
};

// The extents of one item read as one run of bytes.
class ItemData {
public:
    explicit ItemData(const std::vector<Extent> &extents) : m_Extents(extents) {}

    bool Read(uint8_t *pOut, size_t n) {
        while (n > 0) {
            if (m_Index >= m_Extents.size())
                return false;
            const Extent &e = m_Extents[m_Index];
            const size_t take = std::min(n, e.n - m_At);
            std::copy(e.p + m_At, e.p + m_At + take, pOut);
            pOut += take;
            n -= take;
            Advance(take);
        }
        return true;
    }
    bool Skip(uint64_t n) {
        while (n > 0) {
            if (m_Index >= m_Extents.size())
                return false;
            const size_t take = size_t(std::min<uint64_t>(n, m_Extents[m_Index].n - m_At));
            n -= take;
            Advance(take);
        }
        return true;
    }

private:
    void Advance(size_t n) {
        m_At += n;
        while (m_Index < m_Extents.size() && m_At == m_Extents[m_Index].n) {
            ++m_Index;
            m_At = 0;
        }
    }
    const std::vector<Extent> &m_Extents;
    size_t m_Index = 0;
    size_t m_At = 0;
};

void Grow(HeifPictureSize *pSize, uint32_t width, uint32_t height) {
    pSize->width = std::max(pSize->width, width);
    pSize->height = std::max(pSize->height, height);
}

void Note(const uint8_t *pNal, size_t size, HeifPictureSize *pSize) {
    uint32_t width = 0, height = 0;
    if (ReadHevcSpsSize(pNal, size, &width, &height))
        Grow(pSize, width, height);
}

// The canvas of a grid item (version, flags, rows, columns, then its
// size) or an overlay item (version, flags, four 16-bit fill values, then
// its size); the size in 16 bits, or 32 with the flags' lowest bit.
void ReadCanvas(ItemData &data, bool overlay, HeifPictureSize *pSize) {
    uint8_t head[18];
    const size_t skip = overlay ? 10 : 4;
    if (!data.Read(head, 2))
        return;
    const bool wide = (head[1] & 1) != 0;
    if (!data.Read(head + 2, skip - 2 + (wide ? 8 : 4)))
        return;
    const uint8_t *pSizes = head + skip;
    if (wide)
        Grow(pSize, Be32(pSizes), Be32(pSizes + 4));
    else
        Grow(pSize, Be16(pSizes), Be16(pSizes + 2));
}

// The parameter sets of an hvcC box: 22 bytes of configuration, then
// arrays of NAL units, each after a 2-byte length.
void ReadHvcc(const Box &box, HeifPictureSize *pSize) {
    const uint8_t *p = box.pBody;
    const size_t n = box.bodySize;
    if (n < 23)
        return;
    size_t at = 23;
    for (unsigned array = 0; array < p[22]; ++array) {
        if (n - at < 3)
            return;
        const unsigned units = Be16(p + at + 1);
        at += 3;
        for (unsigned u = 0; u < units; ++u) {
            if (n - at < 2)
                return;
            const size_t length = Be16(p + at);
            at += 2;
            if (n - at < length)
                return;
            Note(p + at, length, pSize);
            at += length;
        }
    }
}

// Walks one item's data as libheif gives it to the decoder; false when
// the walk's allowance of steps ran out.
bool ReadItem(const std::vector<Extent> &extents, const char *pType, uint64_t *pStepsLeft,
              HeifPictureSize *pSize) {
    ItemData data(extents);
    if (pType && (std::equal(pType, pType + 4, "grid") || std::equal(pType, pType + 4, "iovl"))) {
        ReadCanvas(data, pType[0] == 'i', pSize);
        return true;
    }
    uint8_t length[4];
    uint8_t nal[kSpsPrefixBytes];
    while (data.Read(length, 4)) {
        if ((*pStepsLeft)-- == 0)
            return false;
        const uint32_t nalSize = Be32(length);
        const size_t head = std::min<size_t>(nalSize, sizeof nal);
        if (!data.Read(nal, head))
            break;
        if (head >= 2 && NalType(nal) == kSpsNalType)
            Note(nal, head, pSize);
        if (!data.Skip(nalSize - head))
            break;
    }
    return true;
}

using ItemTypes = std::map<uint64_t, std::array<char, 4>>;

// Each item's four-letter type, from the infe boxes (versions 2 and 3) of
// an iinf box.
ItemTypes ReadItemTypes(const Box &iinf) {
    ItemTypes types;
    if (iinf.bodySize < 4)
        return types;
    const size_t countBytes = iinf.pBody[0] == 0 ? 2 : 4;
    if (iinf.bodySize < 4 + countBytes)
        return types;
    for (const Box &infe : BoxesIn(iinf.pBody + 4 + countBytes, iinf.bodySize - 4 - countBytes)) {
        if (!infe.Is("infe") || infe.bodySize < 4 || infe.pBody[0] < 2)
            continue;
        const size_t idBytes = infe.pBody[0] == 2 ? 2 : 4;
        size_t at = 4;
        uint64_t id = 0, protection = 0;
        if (!Field(infe.pBody, infe.bodySize, &at, unsigned(idBytes), &id) ||
            !Field(infe.pBody, infe.bodySize, &at, 2, &protection) || infe.bodySize - at < 4)
            continue;
        std::array<char, 4> type;
        std::copy(infe.pBody + at, infe.pBody + at + 4, type.begin());
        types[id] = type;
    }
    return types;
}

// The items of an iloc box (versions 0 to 2), each as its extents in the
// file (construction method 0) or in the idat box (1); others, and extents
// outside what they refer to, are left out.
bool ReadItems(const Box &iloc, const Box *pIdat, const ItemTypes &types, const uint8_t *pFile, size_t fileSize,
               uint64_t *pStepsLeft, HeifPictureSize *pSize) {
    const uint8_t *p = iloc.pBody;
    const size_t n = iloc.bodySize;
    if (n < 6)
        return true;
    const unsigned version = p[0];
    if (version > 2)
        return true;
    const unsigned offsetSize = p[4] >> 4, lengthSize = p[4] & 15, baseSize = p[5] >> 4;
    const unsigned indexSize = version >= 1 ? p[5] & 15u : 0u;
    size_t at = 6;
    uint64_t count = 0, value = 0;
    if (!Field(p, n, &at, version < 2 ? 2 : 4, &count))
        return true;
    std::vector<Extent> extents;
    for (uint64_t item = 0; item < count; ++item) {
        uint64_t id = 0, method = 0, base = 0, extentCount = 0;
        if (!Field(p, n, &at, version < 2 ? 2 : 4, &id))
            return true;
        if (version >= 1 && !Field(p, n, &at, 2, &method))
            return true;
        if (!Field(p, n, &at, 2, &value) || !Field(p, n, &at, baseSize, &base) ||
            !Field(p, n, &at, 2, &extentCount))
            return true;
        const uint8_t *pSource = (method & 15) == 0 ? pFile : (method & 15) == 1 && pIdat ? pIdat->pBody : nullptr;
        const size_t sourceSize = (method & 15) == 0 ? fileSize : pSource ? pIdat->bodySize : 0;
        extents.clear();
        for (uint64_t e = 0; e < extentCount; ++e) {
            uint64_t offset = 0, length = 0;
            if ((indexSize > 0 && !Field(p, n, &at, indexSize, &value)) ||
                !Field(p, n, &at, offsetSize, &offset) || !Field(p, n, &at, lengthSize, &length))
                return true;
            if (!pSource || base > sourceSize || offset > sourceSize - base)
                continue;
            const uint64_t start = base + offset;
            // A length of 0 stands for all the rest.
            const uint64_t available = sourceSize - start;
            if (length == 0)
                length = available;
            if (length <= available && length > 0)
                extents.push_back(Extent{pSource + start, size_t(length)});
        }
        const auto type = types.find(id);
        if (!ReadItem(extents, type == types.end() ? nullptr : type->second.data(), pStepsLeft, pSize))
            return false;
    }
    return true;
}

}  // namespace

bool ReadHevcSpsSize(const uint8_t *pNal, size_t size, uint32_t *pWidth, uint32_t *pHeight) {
    if (size < 3 || NalType(pNal) != kSpsNalType)
        return false;
    RbspBits bits(pNal + 2, size - 2);
    uint32_t subLayers = 0, value = 0;
    // The video parameter set's number, the sub-layers less one, the
    // temporal nesting flag; the general profile, tier and level.
    if (!bits.Skip(4) || !bits.Bits(3, &subLayers) || !bits.Skip(1) || !bits.Skip(96))
        return false;
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        uint32_t profile = 0, level = 0;
        if (!bits.Bits(1, &profile) || !bits.Bits(1, &level))
            return false;
        profilePresent[i] = profile != 0;
        levelPresent[i] = level != 0;
    }
    if (subLayers > 0 && !bits.Skip(2 * (8 - subLayers)))
        return false;
    for (uint32_t i = 0; i < subLayers; ++i)
        if ((profilePresent[i] && !bits.Skip(88)) || (levelPresent[i] && !bits.Skip(8)))
            return false;
    uint32_t chroma = 0, width = 0, height = 0;
    if (!bits.Unsigned(&value) || !bits.Unsigned(&chroma) || (chroma == 3 && !bits.Skip(1)) ||
        !bits.Unsigned(&width) || !bits.Unsigned(&height))
        return false;
    *pWidth = width;
    *pHeight = height;
    return true;
}

bool LargestDeclaredPicture(const uint8_t *pData, size_t size, HeifPictureSize *pSize) {
    *pSize = HeifPictureSize();
    // A walk of real files takes a step for each NAL unit they hold; items
    // laid over one another could make it quadratic in the file's size.
    uint64_t stepsLeft = 16 * uint64_t(size) + (1u << 20);
    for (const Box &top : BoxesIn(pData, size)) {
        if (!top.Is("meta") || top.bodySize < 4)
            continue;
        const std::vector<Box> inMeta = BoxesIn(top.pBody + 4, top.bodySize - 4);
        const Box *pIdat = nullptr;
        ItemTypes types;
        for (const Box &box : inMeta) {
            if (box.Is("idat"))
                pIdat = &box;
            else if (box.Is("iinf"))
                types = ReadItemTypes(box);
        }
        for (const Box &box : inMeta) {
            if (box.Is("iprp")) {
                for (const Box &properties : BoxesIn(box.pBody, box.bodySize))
                    if (properties.Is("ipco"))
                        for (const Box &property : BoxesIn(properties.pBody, properties.bodySize))
                            if (property.Is("hvcC"))
                                ReadHvcc(property, pSize);
            } else if (box.Is("iloc") && !ReadItems(box, pIdat, types, pData, size, &stepsLeft, pSize)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace kit
