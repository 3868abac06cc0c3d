// Reading, rewriting and writing a JPEG's ICC, EXIF and XMP markers.
//
// The segments before the coded data are walked by their lengths, as a
// decoder walks them, without decoding anything: only APP1 and APP2
// payloads are read into memory, at most 65533 bytes each, and every other
// segment is skipped. The profile is held in at most 255 chunks (the count
// field's range), so a file of endless APP2 markers costs at most that.
// libexif parses and writes the EXIF block: it is Debian's maintained EXIF
// library, written in C with no further dependencies, and it can both read
// a block and write it back after a change, which the orientation reset and
// the dropped thumbnail need.
#include "JpegMetadata.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-mem.h>

#include "FileIo.h"

namespace kit {

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";  // and its zero byte
constexpr size_t kXmpHeaderBytes = sizeof kXmpNamespace;
constexpr char kIccHeader[] = "ICC_PROFILE";  // and its zero byte, then sequence and count
constexpr size_t kIccHeaderBytes = sizeof kIccHeader + 2;
constexpr size_t kMaxMarkerPayload = 65533;  // a segment length of 65535 less its own two bytes

bool StartsWith(const std::vector<uint8_t> &payload, const void *pPrefix, size_t bytes) {
    return payload.size() >= bytes && std::memcmp(payload.data(), pPrefix, bytes) == 0;
}

// The chunks of a profile as they are met; the profile is whole when chunks
// 1 to count were each met once, all with the same count.
struct IccChunks {
    std::vector<std::vector<uint8_t>> parts;  // by sequence number less one
    int count = 0;
    bool broken = false;

    void Add(std::vector<uint8_t> &payload) {
        if (broken)
            return;
        const int sequence = payload[kIccHeaderBytes - 2];
        const int chunkCount = payload[kIccHeaderBytes - 1];
        if (chunkCount == 0 || sequence == 0 || sequence > chunkCount ||
            (count != 0 && chunkCount != count)) {
            Break();
            return;
        }
        if (count == 0) {
            count = chunkCount;
            parts.resize(size_t(count));
        }
        std::vector<uint8_t> &part = parts[size_t(sequence - 1)];
        if (!part.empty() || payload.size() == kIccHeaderBytes) {
            Break();  // repeated, or a chunk without data
            return;
        }
        part.assign(payload.begin() + kIccHeaderBytes, payload.end());
    }

    void Break() {
        broken = true;
        parts.clear();
        parts.shrink_to_fit();
    }

    // The joined profile, or nothing when a chunk is missing.
    std::vector<uint8_t> Join() const {
        std::vector<uint8_t> profile;
        if (broken || count == 0)
            return profile;
        size_t total = 0;
        for (const std::vector<uint8_t> &part : parts) {
            if (part.empty())
                return profile;
            total += part.size();  // at most 255 x 65519: no overflow
        }
        profile.reserve(total);
        for (const std::vector<uint8_t> &part : parts)
            profile.insert(profile.end(), part.begin(), part.end());
        return profile;
    }
};

// Walks the segments of the open file up to its first scan, handing each
// APP1 and APP2 payload to take(marker, payload).
template <typename Take>
MarkerRead WalkMarkers(FILE *pFile, bool wantApp1, bool wantApp2, Take take) {
    if (std::fgetc(pFile) != 0xFF || std::fgetc(pFile) != 0xD8)
        return MarkerRead::NotJpeg;
    std::vector<uint8_t> payload;
    for (;;) {
        // Bytes before a marker's 0xFF are skipped, as decoders skip them
        // (with a warning); so are the fill bytes 0xFF after it.
        int c = std::fgetc(pFile);
        while (c != EOF && c != 0xFF)
            c = std::fgetc(pFile);
        while (c == 0xFF)
            c = std::fgetc(pFile);
        if (c == EOF)
            return MarkerRead::Damaged;
        if (c == 0xDA || c == 0xD9)
            return MarkerRead::Done;  // the coded data, or the end, begins
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue;  // no length follows
        const int high = std::fgetc(pFile), low = std::fgetc(pFile);
        if (high == EOF || low == EOF)
            return MarkerRead::Damaged;
        const size_t length = size_t(high) << 8 | size_t(low);
        if (length < 2)
            return MarkerRead::Damaged;
        const size_t bytes = length - 2;
        if ((c == 0xE1 && wantApp1) || (c == 0xE2 && wantApp2)) {
            try {
                payload.resize(bytes);
            } catch (const std::bad_alloc &) {
                return MarkerRead::NoMemory;
            }
            if (std::fread(payload.data(), 1, bytes, pFile) != bytes)
                return MarkerRead::Damaged;
            if (!take(c, payload))
                return MarkerRead::NoMemory;
        } else if (std::fseek(pFile, long(bytes), SEEK_CUR) != 0) {
            return MarkerRead::Damaged;
        }
    }
}

// Runs walk(FILE *) on the regular file at path, closing it after.
template <typename Walk>
MarkerRead WithFile(const char *path, Walk walk) {
    FILE *pFile = path ? OpenRegularFile(path) : nullptr;
    if (!pFile)
        return MarkerRead::NoFile;
    MarkerRead result = MarkerRead::NoMemory;
    try {
        result = walk(pFile);
    } catch (const std::bad_alloc &) {
        result = MarkerRead::NoMemory;
    }
    std::fclose(pFile);
    return result;
}

// libexif's objects, released on every path.
struct ExifHolder {
    ExifMem *pMem = exif_mem_new_default();
    ExifData *pData = nullptr;
    ~ExifHolder() {
        if (pData)
            exif_data_unref(pData);
        if (pMem)
            exif_mem_unref(pMem);
    }
};

int32_t OrientationOf(ExifData *pData) {
    ExifContent *pIfd0 = pData->ifd[EXIF_IFD_0];
    ExifEntry *pEntry = pIfd0 ? exif_content_get_entry(pIfd0, EXIF_TAG_ORIENTATION) : nullptr;
    if (!pEntry || pEntry->format != EXIF_FORMAT_SHORT || pEntry->components < 1 || !pEntry->data ||
        pEntry->size < 2)
        return 1;
    const int32_t value = exif_get_short(pEntry->data, exif_data_get_byte_order(pData));
    return value >= 1 && value <= 8 ? value : 1;
}

// Parses payload into holder; false when nothing in it reads as EXIF.
bool LoadExif(ExifHolder &holder, const uint8_t *pPayload, size_t size) {
    if (!holder.pMem || size < sizeof kExifHeader ||
        std::memcmp(pPayload, kExifHeader, sizeof kExifHeader) != 0 || size > kMaxMarkerPayload)
        return false;
    holder.pData = exif_data_new_mem(holder.pMem);
    if (!holder.pData)
        return false;
    // Read the block as it is: no tags dropped or added, the maker note
    // kept byte for byte.
    exif_data_unset_option(holder.pData, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(holder.pData, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(holder.pData, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(holder.pData, pPayload, static_cast<unsigned int>(size));
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        if (holder.pData->ifd[i] && holder.pData->ifd[i]->count > 0)
            return true;
    }
    return false;
}

bool IsXmlNameByte(uint8_t c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
}

bool IsXmlSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The prefixes the packet binds to the TIFF namespace (xmlns:P="..."),
// "tiff" when it binds none.
std::vector<std::string> TiffPrefixes(const std::string &xml) {
    static const std::string kTiffNamespace = "http://ns.adobe.com/tiff/1.0/";
    std::vector<std::string> prefixes;
    for (size_t at = xml.find("xmlns:"); at != std::string::npos; at = xml.find("xmlns:", at + 1)) {
        size_t end = at + 6;
        while (end < xml.size() && IsXmlNameByte(uint8_t(xml[end])) && xml[end] != ':')
            ++end;
        size_t eq = end;
        while (eq < xml.size() && IsXmlSpace(uint8_t(xml[eq])))
            ++eq;
        if (eq >= xml.size() || xml[eq] != '=')
            continue;
        size_t quote = eq + 1;
        while (quote < xml.size() && IsXmlSpace(uint8_t(xml[quote])))
            ++quote;
        if (quote < xml.size() && (xml[quote] == '"' || xml[quote] == '\'') &&
            xml.compare(quote + 1, kTiffNamespace.size(), kTiffNamespace) == 0 &&
            quote + 1 + kTiffNamespace.size() < xml.size() && xml[quote + 1 + kTiffNamespace.size()] == xml[quote])
            prefixes.push_back(xml.substr(at + 6, end - at - 6));
    }
    if (prefixes.empty())
        prefixes.push_back("tiff");
    return prefixes;
}

// Where the value of one P:Orientation starts and ends in xml, for the
// property written at name (where "P:Orientation" begins) as an attribute
// (P:Orientation="6") or as an element (<P:Orientation>6</P:Orientation>).
// false when name is neither.
bool OrientationValueAt(const std::string &xml, size_t name, const std::string &qualified, size_t *pStart,
                        size_t *pEnd) {
    size_t at = name + qualified.size();
    if (name == 0 || at >= xml.size() || IsXmlNameByte(uint8_t(xml[at])))
        return false;
    const char before = xml[name - 1];
    if (before == '<') {
        const size_t close = xml.find('>', at);
        if (close == std::string::npos || xml[close - 1] == '/')
            return false;
        const size_t end = xml.find("</" + qualified, close + 1);
        if (end == std::string::npos)
            return false;
        *pStart = close + 1;
        *pEnd = end;
        return true;
    }
    if (!IsXmlSpace(uint8_t(before)))
        return false;
    while (at < xml.size() && IsXmlSpace(uint8_t(xml[at])))
        ++at;
    if (at >= xml.size() || xml[at] != '=')
        return false;
    ++at;
    while (at < xml.size() && IsXmlSpace(uint8_t(xml[at])))
        ++at;
    if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\''))
        return false;
    const size_t end = xml.find(xml[at], at + 1);
    if (end == std::string::npos)
        return false;
    *pStart = at + 1;
    *pEnd = end;
    return true;
}

}  // namespace

void ResetXmpOrientation(std::vector<uint8_t> *pPayload) {
    if (pPayload->size() <= kXmpHeaderBytes)
        return;
    std::string xml(pPayload->begin() + long(kXmpHeaderBytes), pPayload->end());
    bool changed = false;
    for (const std::string &prefix : TiffPrefixes(xml)) {
        const std::string qualified = prefix + ":Orientation";
        for (size_t name = xml.find(qualified); name != std::string::npos; name = xml.find(qualified, name + 1)) {
            size_t start = 0, end = 0;
            // An empty value is left: "1" in its place would make the
            // packet longer, which one marker may not hold.
            if (!OrientationValueAt(xml, name, qualified, &start, &end) || end == start)
                continue;
            if (xml.compare(start, end - start, "1") != 0) {
                xml.replace(start, end - start, "1");
                changed = true;
            }
        }
    }
    if (changed) {
        pPayload->resize(kXmpHeaderBytes);
        pPayload->insert(pPayload->end(), xml.begin(), xml.end());
    }
}

bool RewriteExif(const uint8_t *pPayload, size_t size, std::vector<uint8_t> *pOut,
                 int32_t *pOrientation) {
    ExifHolder holder;
    if (!LoadExif(holder, pPayload, size))
        return false;
    ExifData *pData = holder.pData;
    if (pOrientation)
        *pOrientation = OrientationOf(pData);

    ExifContent *pIfd0 = pData->ifd[EXIF_IFD_0];
    ExifEntry *pEntry = pIfd0 ? exif_content_get_entry(pIfd0, EXIF_TAG_ORIENTATION) : nullptr;
    if (pEntry && pEntry->format == EXIF_FORMAT_SHORT && pEntry->data && pEntry->size >= 2)
        exif_set_short(pEntry->data, exif_data_get_byte_order(pData), 1);
    else if (pEntry)
        exif_content_remove_entry(pIfd0, pEntry);  // an orientation of another type: none is 1

    // The thumbnail shows the picture as it was before any turn or resize.
    ExifContent *pIfd1 = pData->ifd[EXIF_IFD_1];
    while (pIfd1 && pIfd1->count > 0)
        exif_content_remove_entry(pIfd1, pIfd1->entries[0]);
    if (pData->data) {
        exif_mem_free(holder.pMem, pData->data);
        pData->data = nullptr;
        pData->size = 0;
    }

    unsigned char *pSaved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(pData, &pSaved, &savedSize);
    const bool fits = pSaved && savedSize >= sizeof kExifHeader && savedSize <= kMaxMarkerPayload &&
                      std::memcmp(pSaved, kExifHeader, sizeof kExifHeader) == 0;
    bool ok = false;
    if (fits) {
        try {
            pOut->assign(pSaved, pSaved + savedSize);
            ok = true;
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    if (pSaved)
        exif_mem_free(holder.pMem, pSaved);
    return ok;
}

namespace {

MarkerRead ReadMarkers(const char *path, int32_t what, bool rewriteExif,
                       std::shared_ptr<const ImageMetadata> *pOut) {
    std::shared_ptr<ImageMetadata> pMetadata(new (std::nothrow) ImageMetadata);
    if (!pMetadata)
        return MarkerRead::NoMemory;
    IccChunks chunks;
    bool haveExif = false, haveXmp = false;
    const MarkerRead result = WithFile(path, [&](FILE *pFile) {
        return WalkMarkers(pFile, (what & (kMetadataExif | kMetadataXmp)) != 0,
                           (what & kMetadataIcc) != 0, [&](int marker, std::vector<uint8_t> &payload) {
            if (marker == 0xE2) {
                if (StartsWith(payload, kIccHeader, sizeof kIccHeader) &&
                    payload.size() >= kIccHeaderBytes)
                    chunks.Add(payload);
            } else if (StartsWith(payload, kExifHeader, sizeof kExifHeader)) {
                // The first EXIF block counts; later ones are not the picture's.
                if ((what & kMetadataExif) && !haveExif) {
                    haveExif = true;
                    if (rewriteExif)
                        RewriteExif(payload.data(), payload.size(), &pMetadata->exif, nullptr);
                    else
                        pMetadata->exif = payload;
                }
            } else if (StartsWith(payload, kXmpNamespace, kXmpHeaderBytes)) {
                if ((what & kMetadataXmp) && !haveXmp) {
                    haveXmp = true;
                    pMetadata->xmp = payload;
                    if (rewriteExif)
                        ResetXmpOrientation(&pMetadata->xmp);
                }
            }
            return true;
        });
    });
    if (result != MarkerRead::Done)
        return result;
    if (what & kMetadataIcc) {
        pMetadata->icc = chunks.Join();
        // jpeg_write_icc_profile splits into at most 255 markers of 65519
        // bytes; a joined profile is never longer.
    }
    if (pMetadata->Empty())
        pOut->reset();
    else
        *pOut = std::move(pMetadata);
    return MarkerRead::Done;
}

}  // namespace

int32_t ExifOrientation(const uint8_t *pPayload, size_t size) {
    ExifHolder holder;
    return LoadExif(holder, pPayload, size) ? OrientationOf(holder.pData) : 1;
}

MarkerRead ReadJpegMetadata(const char *path, int32_t what, std::shared_ptr<const ImageMetadata> *pOut) {
    return ReadMarkers(path, what, true, pOut);
}

MarkerRead ReadJpegMetadataAsStored(const char *path, int32_t what, std::shared_ptr<const ImageMetadata> *pOut) {
    return ReadMarkers(path, what, false, pOut);
}

std::vector<uint8_t> ExifOfOrientation(int32_t orientation) {
    // "Exif\0\0", a big-endian TIFF header, one IFD of one SHORT entry
    // (tag 0x0112) and no next IFD.
    return std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
}

bool ReadJpegOrientation(const char *path, int32_t *pOrientation) {
    int32_t orientation = 1;
    bool seen = false;
    const MarkerRead result = WithFile(path, [&](FILE *pFile) {
        return WalkMarkers(pFile, true, false, [&](int, std::vector<uint8_t> &payload) {
            if (seen || !StartsWith(payload, kExifHeader, sizeof kExifHeader))
                return true;
            seen = true;
            orientation = ExifOrientation(payload.data(), payload.size());
            return true;
        });
    });
    if (result == MarkerRead::NoFile)
        return false;
    *pOrientation = orientation;
    return true;
}

void WriteJpegMetadata(jpeg_compress_struct *pInfo, const ImageMetadata *pMetadata) {
    if (!pMetadata)
        return;
    if (!pMetadata->exif.empty())
        jpeg_write_marker(pInfo, JPEG_APP0 + 1, pMetadata->exif.data(),
                          static_cast<unsigned int>(pMetadata->exif.size()));
    if (!pMetadata->xmp.empty())
        jpeg_write_marker(pInfo, JPEG_APP0 + 1, pMetadata->xmp.data(),
                          static_cast<unsigned int>(pMetadata->xmp.size()));
    if (!pMetadata->icc.empty())
        jpeg_write_icc_profile(pInfo, pMetadata->icc.data(),
                               static_cast<unsigned int>(pMetadata->icc.size()));
}

}  // namespace kit
