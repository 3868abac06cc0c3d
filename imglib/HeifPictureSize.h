// The picture sizes a HEIF file's items declare besides its ispe boxes.
// libheif 1.15 checks the ispe sizes against its limit, then makes the
// canvas a grid or an overlay item describes and lets libde265 decode at
// the size of the sequence parameter set it is given, whatever ispe says,
// comparing only afterwards: a file of 880 bytes saying 32 x 16 made it
// allocate 63199 x 65519 pixels (24 GB). Reading those sizes first lets the
// load refuse such a file before anything is decoded.
#ifndef RASTREL_HEIFPICTURESIZE_H
#define RASTREL_HEIFPICTURESIZE_H

#include <cstddef>
#include <cstdint>

namespace kit {

struct HeifPictureSize {
    uint32_t width = 0;   // the widest picture declared, in pixels
    uint32_t height = 0;  // the tallest
};

// The largest width and height that the HEIF file in pData (size bytes)
// declares outside its ispe boxes: the canvas of each grid and overlay
// item, and the coded size of each HEVC sequence parameter set, those of
// its hvcC boxes and those inside the data of its other items, read as
// libheif hands that data to the decoder (NAL units each after a 4-byte
// length). 0 x 0 when it declares none. Boxes and extents that run past the file are left out: libheif
// cannot read them either. false only when the items' data, walked as
// that, would take unreasonably long (items laid over one another many
// times): the file is then to be refused.
bool LargestDeclaredPicture(const uint8_t *pData, size_t size, HeifPictureSize *pSize);

// The sizes a sequence parameter set NAL unit (its 2-byte header included)
// gives; false when it is not one or is cut short.
bool ReadHevcSpsSize(const uint8_t *pNal, size_t size, uint32_t *pWidth, uint32_t *pHeight);

}  // namespace kit

#endif
