// PictureCost: how much pixel memory converting one picture takes, read
// from the picture's header alone, so that a run can bound the memory of
// the pictures it converts at once (MemoryLimit in BatchRunner.h).
//
// The figure is an estimate for scheduling, never trusted for pixel work:
// the library checks every size again before it allocates.
#ifndef PELORIN_PICTURECOST_H
#define PELORIN_PICTURECOST_H

#include <string>

// What a header tells of the decoded picture.
struct PictureHeader {
    long long nWidth = 0;
    long long nHeight = 0;
    // Bytes the decoder keeps besides the picture itself (a progressive
    // JPEG's coefficients, for one).
    unsigned long long nDecoderBytes = 0;
    int nBytesPerPixel = 4;  // of the library's image object
};

// Reads the header of the file at path, picking the format by the
// extension as the library does (jpg, jpeg, png, gif, bmp, tga, tif, tiff,
// any case). false for another extension, an unreadable file or a header
// that does not parse.
bool ReadPictureHeader(const std::string &path, PictureHeader &header);

// Bytes in flight while a picture with this header is converted to
// nNewWidth x nNewHeight: the decoded picture, the decoder's own buffers and
// the new picture. A part the library refuses before allocating (a side
// above 65535, or more than 1 GiB at 24 bits a pixel) counts 0.
unsigned long long ConversionBytes(const PictureHeader &header, int nNewWidth, int nNewHeight);

// ConversionBytes for the file at path; 0 when its header cannot be read,
// since the library then refuses the file before decoding it.
unsigned long long ConversionBytesOf(const std::string &path, int nNewWidth, int nNewHeight);

// The default budget of a run: a quarter of the memory this process may use
// (the machine's physical memory, or the control group's limit when that is
// lower); 1 GiB when neither can be read.
unsigned long long DefaultMemoryBudget();


// ---- smooth resizing -----------------------------------------------------

// ConversionBytes for a picture loaded for its output size and stretched
// smoothly (--resample smooth): a JPEG is decoded reduced by 1/2, 1/4 or 1/8
// as Rastrel_ImageObjectLoadForSize chooses, and the stretch keeps a
// picture of nNewWidth x the reduced height between its two passes. The
// reduction is the one that suits both orientations of the new size, so the
// figure never falls below what a photo turned upright takes. Other formats
// cost as ConversionBytes, plus that middle picture.
unsigned long long SmoothConversionBytes(const PictureHeader &header, bool bJpeg, int nNewWidth,
                                         int nNewHeight);

// SmoothConversionBytes for the file at path; 0 as ConversionBytesOf.
unsigned long long SmoothConversionBytesOf(const std::string &path, int nNewWidth, int nNewHeight);

#endif
