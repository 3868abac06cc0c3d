/*
 * Rastrel.h - the flat C interface of libRastrel.so.
 *
 * Results. Every function returns 1 on success and 0 on failure (or an
 * ImageHandle, 0 meaning none), never shows a message and lets no
 * exception out; Rastrel_GetLastError, Rastrel_GetLastErrorSource and
 * Rastrel_GetFormatCount return what they describe.
 *
 * Errors. A call that fails records why on the calling thread: a code
 * (RASTREL_ERR_*), a short text and the function that failed. The text is
 * the codec's own words where a codec failed (libjpeg's "Premature end of
 * JPEG file", libpng's "IDAT: CRC error", libtiff's, giflib's), the
 * system's (strerror: "No such file or directory", "No space left on
 * device") for a system call, and the library's own for its own checks
 * ("picture of 70000 x 10 pixels is past the 65535-pixel limit"); it is
 * meant to be shown to a user beside the file's name. Of several reasons
 * met in one call the first is kept: what failed after it followed from
 * it. Every function but Rastrel_GetLastError and
 * Rastrel_GetLastErrorSource clears the record when it starts and again
 * when it succeeds, so the record always tells of the thread's last call
 * (code 0 and an empty text after a success): read it right after the
 * call that failed, on the same thread. The saves also leave errno as they
 * say.
 *
 * Threads. Any number of threads may call the library at once, as long as
 * no two calls at once use the same image object or the same device
 * context (an object is changed without locks; two threads on two
 * different objects, or one reading files while another saves, need
 * nothing more). Each thread has its own error record, so a failure on one
 * thread never shows on another. What a thread keeps between calls (the
 * record, a decoder's buffer: see Rastrel_ReleaseThreadMemory) goes when the
 * thread ends, or when the library is unloaded, whichever comes first;
 * unload the library (dlclose) only when no call into it is running.
 *
 * Paths are zero-terminated 8-bit file names as the file system holds them.
 * The format of a file is chosen by its name's extension, the text after
 * its last "." in any case (Rastrel_FindFormat and Rastrel_GetFormatInfo
 * list them). Rectangles are left, top, right, bottom with right and
 * bottom exclusive; picture rectangles count from the picture's top-left
 * pixel.
 */
#ifndef RASTREL_H
#define RASTREL_H

#include <stdint.h>

#include "RastrelTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RASTREL_BUILDING)
#define RASTREL_API __attribute__((visibility("default")))
#else
#define RASTREL_API
#endif

/* ---- errors, version and formats -------------------------------------- */

/* Why the calling thread's last call failed (Rastrel_GetLastError). The
   numbers never change; new reasons get new numbers. */
typedef enum RastrelErrorCode {
    RASTREL_ERR_NONE = 0,             /* the last call succeeded */
    RASTREL_ERR_NOT_FOUND = 1,        /* no file, or no folder on the way, at the path */
    RASTREL_ERR_NOT_REGULAR_FILE = 2, /* a directory, device, FIFO or socket where a file
                                         is read or replaced */
    RASTREL_ERR_PERMISSION = 3,       /* the system refused the access (EACCES, EPERM, EROFS) */
    RASTREL_ERR_UNKNOWN_FORMAT = 4,   /* no format of the library has the name's extension
                                         (or none that reads or writes it), or the file's
                                         content is not of that format */
    RASTREL_ERR_DAMAGED = 5,          /* the file is truncated, or its data does not decode */
    RASTREL_ERR_TOO_LARGE = 6,        /* a picture past the size limits: a side above 65535
                                         pixels or more than 1 GiB of pixels */
    RASTREL_ERR_OUT_OF_MEMORY = 7,    /* memory ran out */
    RASTREL_ERR_READ = 8,             /* reading failed (EIO, ...) */
    RASTREL_ERR_WRITE = 9,            /* writing failed (EFBIG past the file size limit, EIO,
                                         ...) */
    RASTREL_ERR_NO_SPACE = 10,        /* the disk or the quota is full (ENOSPC, EDQUOT) */
    RASTREL_ERR_OVER_SIZE_LIMIT = 11, /* the picture does not fit the largest file size asked
                                         for (maxBytes), even at quality 1 */
    RASTREL_ERR_BAD_ARGUMENT = 12,    /* a NULL pointer, an empty object, a value outside
                                         its range */
    RASTREL_ERR_UNSUPPORTED = 13,     /* a layout or choice the format or call does not take
                                         (a TGA of 4 bits a pixel, a size limit for a PNG) */
    RASTREL_ERR_OTHER = 14,           /* any other failure */
    RASTREL_ERR_OVER_ALLOWANCE = 15   /* the picture would take more memory than the calling
                                         thread is allowed (Rastrel_SetThreadAllowance) */
} RastrelErrorCode;

/**
 * Tell why the calling thread's last call failed (see the top of this
 * file). Does not clear the record.
 *
 * @param text  receives the reason's text, zero-terminated, cut to size
 *              bytes (never inside a UTF-8 sequence); "" when the last call
 *              succeeded. NULL copies nothing.
 * @param size  the bytes text holds; 0 or less copies nothing. No text is
 *              longer than 511 bytes.
 *
 * @return the reason's code, a RastrelErrorCode; 0 (RASTREL_ERR_NONE) when
 * the thread's last call succeeded or it made none.
 */
RASTREL_API int32_t Rastrel_GetLastError(char *text, int32_t size);

/**
 * Tell which function the calling thread's last failure happened in. Does
 * not clear the record.
 *
 * @param name  receives the function's name, e.g. "Rastrel_ImageObjectLoad",
 *              as Rastrel_GetLastError copies its text; "" when the last call
 *              succeeded. NULL copies nothing.
 * @param size  the bytes name holds; 0 or less copies nothing.
 *
 * @return the reason's code, as Rastrel_GetLastError.
 */
RASTREL_API int32_t Rastrel_GetLastErrorSource(char *name, int32_t size);

/**
 * Tell the library's version (that of the project it is built with).
 *
 * @param major, minor, patch  receive the three numbers; each may be NULL,
 *                             and is then skipped.
 *
 * @return 1.
 */
RASTREL_API int32_t Rastrel_GetVersion(int32_t *major, int32_t *minor, int32_t *patch);

/* What the library does with a format (Rastrel_GetFormatInfo,
   Rastrel_FindFormat), or-ed together. */
#define RASTREL_FORMAT_READS        0x1  /* the probes, loads and draws read its files */
#define RASTREL_FORMAT_WRITES       0x2  /* the saves write its files */
#define RASTREL_FORMAT_SAVE_CHOICES 0x4  /* Rastrel_SaveImageObjectEx takes a maxBytes
                                            for it */
#define RASTREL_FORMAT_PROGRESSIVE  0x8  /* ... and RASTREL_SAVE_PROGRESSIVE (JPEG) */
#define RASTREL_FORMAT_KEEPS_ICC    0x10 /* a save writes the colour profile an object got
                                            from Rastrel_CopyImageMetadata */
#define RASTREL_FORMAT_KEEPS_EXIF   0x20 /* ... the EXIF details */
#define RASTREL_FORMAT_KEEPS_XMP    0x40 /* ... the XMP packet */
#define RASTREL_FORMAT_LOSSLESS     0x80 /* Rastrel_TranscodeLossless writes it */
/* The KEEPS_ bits are the RASTREL_METADATA_ bits moved up by four places:
   (abilities >> 4) & what tells which of the kinds in what a save keeps. */

/* Every text Rastrel_GetFormatInfo gives fits in this many bytes, its zero
   included. */
#define RASTREL_FORMAT_TEXT_MAX 64

/**
 * Count the formats the library knows, to list them with
 * Rastrel_GetFormatInfo (for a file dialog's filters, or the formats a
 * picture can be saved in).
 *
 * @return the number of formats, at least 1; their indexes are 0 to that
 * number less one, in an order that stays the same within one library.
 */
RASTREL_API int32_t Rastrel_GetFormatCount(void);

/**
 * Describe one format the library knows.
 *
 * @param index           0 to Rastrel_GetFormatCount() - 1.
 * @param pAbilities      receives its RASTREL_FORMAT_ bits. May be NULL.
 * @param name            receives its short name, e.g. "JPEG". May be NULL.
 * @param nameSize        the bytes name holds.
 * @param extensions      receives its extensions in lower case without the
 *                        ".", separated by single spaces, the one a save
 *                        names its files with first: "jpg jpeg". May be
 *                        NULL.
 * @param extensionsSize  the bytes extensions holds.
 * @param mimeType        receives its MIME type, e.g. "image/jpeg". May be
 *                        NULL.
 * @param mimeTypeSize    the bytes mimeType holds.
 *
 * Each text is copied as Rastrel_GetLastError copies its text: cut to the
 * size given, zero-terminated, nothing for NULL or a size of 0 or less;
 * with RASTREL_FORMAT_TEXT_MAX bytes it is never cut.
 *
 * @return 1 with the outputs filled; 0, nothing filled, for an index
 * outside the range.
 */
RASTREL_API int32_t Rastrel_GetFormatInfo(int32_t index, int32_t *pAbilities, char *name, int32_t nameSize,
                                          char *extensions, int32_t extensionsSize, char *mimeType,
                                          int32_t mimeTypeSize);

/**
 * Find the format of a path or an extension: whether the library reads
 * such a file, writes one, and what a save keeps.
 *
 * @param pathOrExtension  a path, whose extension is the text after its
 *                         last "." in any case ("photo.JPG", ".jpg"), or a
 *                         bare extension without "." or "/" ("jpg", "TIFF").
 *                         NULL gives 0.
 * @param pIndex           receives the format's index for
 *                         Rastrel_GetFormatInfo. May be NULL.
 * @param pAbilities       receives its RASTREL_FORMAT_ bits. May be NULL.
 *
 * @return 1 with the outputs filled when a format of the library has the
 * extension; 0, nothing filled, when none has (no extension, or one the
 * library does not know: code RASTREL_ERR_UNKNOWN_FORMAT). The file itself
 * is not looked at.
 */
RASTREL_API int32_t Rastrel_FindFormat(const char *pathOrExtension, int32_t *pIndex, int32_t *pAbilities);

/* ---- probes ---------------------------------------------------------- */

/**
 * Tell whether a file decodes into a picture.
 *
 * @param path  the file; its extension (after the last ".", any case)
 *              picks the decoder among the formats that
 *              Rastrel_GetFormatInfo lists with RASTREL_FORMAT_READS.
 *              NULL gives 0.
 *
 * @return 1 if the file decodes into an image with pixels. 0 for a NULL
 * path, a file that cannot be opened or is not a regular file, an
 * extension without a decoder, a damaged or truncated file (a BMP
 * excepted, see below), or a picture wider or higher than 65535 pixels or
 * of more than 1 GiB of pixels.
 * A JPEG is checked through all its coded data at a reduced scale; it
 * fails on exactly the files a full load fails on. A progressive JPEG of
 * more than 500 scans counts as damaged (real encoders write about ten;
 * each scan is decoded over the whole picture), and so does one whose
 * scans repeat or skip a step of the progression.
 * A GIF's first frame is clipped to its logical screen: the picture has
 * the screen's size, and the parts of the frame outside it are left out
 * (a screen with a zero side takes the frame's size instead).
 * A BMP is not checked for missing pixel data: a file whose headers are
 * whole (file header, 40-byte info header, and for 16-bit BI_BITFIELDS its
 * three masks) and whose pixel data starts before the end of the file
 * decodes, whatever is missing after that. Its pixel bytes are copied in
 * file order for as long as the file holds them, so a truncated file gives
 * its bottom rows as stored and the rest -- the end of the last row begun
 * and every row above it -- as zero bytes (black, or palette entry 0); a
 * palette cut short keeps the grey ramp in the entries it lacks.
 */
RASTREL_API int32_t Rastrel_IsValidImage(const char *path);

/**
 * Measure the picture in a file.
 *
 * @param path  the file, as for Rastrel_IsValidImage. NULL gives 0.
 * @param size  receives the width in size[0] and the height in size[1],
 *              in pixels. NULL gives 0 at once, before the file is opened.
 *
 * @return 1 with size filled when the file decodes (as Rastrel_IsValidImage
 * decides); 0 otherwise, size left untouched.
 */
RASTREL_API int32_t Rastrel_GetImageSize(const char *path, int32_t *size);

/**
 * Read a picture's width and height from its header alone, without decoding
 * it: a JPEG's markers up to its first scan, a PNG's IHDR, a GIF's logical
 * screen (every frame is clipped to it), the first directory of a classic
 * TIFF (a size tag given twice counts where it first appears, as libtiff
 * reads it; a TIFF whose pixels libtiff sizes otherwise than this reading
 * fails every load), a BMP's or TGA's fixed header, a WebP's VP8X, VP8 or
 * VP8L header, the boxes of an AVIF or HEIF file (the sides of its clean
 * aperture, clap, where it has one, after its irot), a JPEG XL
 * codestream's size header (after its orientation). For a file that loads, these are the
 * sides Rastrel_GetImageSize gives, at a small part of its cost (which
 * decodes the whole file).
 *
 * @param path  the file, as for Rastrel_IsValidImage. NULL gives 0.
 * @param size  receives {width, height}. NULL gives 0.
 *
 * @return 1 with size filled when the header parses and gives sides the
 * loads accept. 0, size untouched, for the arguments above, a file that
 * cannot be opened or is not a regular file, a format the library does not
 * read, a header that does not parse (a BigTIFF among them), or a size the
 * loads refuse (a side of 0 or above 65535, more than 1 GiB at 24 bits a
 * pixel). Data past the header is not checked: a damaged file may give 1
 * and then fail to load.
 */
RASTREL_API int32_t Rastrel_GetImageHeaderSize(const char *path, int32_t *size);

/**
 * Measure a file's length. The content is not examined.
 *
 * @param path   the file. NULL gives 0.
 * @param pSize  receives the length in bytes. NULL gives 0.
 *
 * @return 1 with *pSize set for a regular file that can be opened for
 * reading. 0, *pSize untouched, when the file is missing, cannot be
 * opened, is a directory or other non-regular file, or is longer than
 * 2^31 - 1 bytes (a length that a 32-bit size cannot hold). The file is
 * closed again before the call returns.
 */
RASTREL_API int32_t Rastrel_GetImageFileSize(const char *path, int32_t *pSize);

/* ---- image objects --------------------------------------------------- */

/**
 * Make an empty image object (no pixels), to load or crop into.
 *
 * @return the new object's handle, to be released with
 * Rastrel_DestroyImageObject; 0 when memory is exhausted.
 */
RASTREL_API ImageHandle Rastrel_CreateEmptyImageObject(void);

/**
 * Make an image object with zero-filled pixels.
 *
 * @param width   pixels per row, 1 to 65535.
 * @param height  rows, 1 to 65535.
 * @param bpp     bits per pixel: 1, 4 or 8 (with a grey palette), 16 (5-5-5),
 *                24 (blue, green, red) or 32 (blue, green, red, fourth byte).
 *
 * @return the new object's handle; 0 for a size or depth outside these
 * ranges, a pixel buffer of more than 1 GiB, or exhausted memory.
 */
RASTREL_API ImageHandle Rastrel_CreateImageObject(int32_t width, int32_t height, int32_t bpp);

/**
 * Make an image object from a picture file (its first frame or page).
 *
 * @param path  the file, as for Rastrel_IsValidImage. NULL gives 0.
 *
 * @return the new object's handle; 0 when the file does not decode (no
 * object is left behind).
 */
RASTREL_API ImageHandle Rastrel_CreateImageObjectByFile(const char *path);

/**
 * Measure an image object.
 *
 * @param handle  the object. NULL gives 0.
 * @param size    receives the width in size[0] and the height in size[1].
 *                NULL gives 0.
 *
 * @return 1 with size filled; 0 when handle or size is NULL or the object
 * is empty (size untouched).
 */
RASTREL_API int32_t Rastrel_GetSizeOfImageObject(ImageHandle handle, int32_t *size);

/**
 * Decode a picture file into an image object, replacing what it held.
 *
 * @param handle  the object. NULL gives 0.
 * @param path    the file, as for Rastrel_IsValidImage. NULL gives 0.
 *
 * @return 1 when the file decoded and the object now holds its first frame
 * or page: a colour JPEG as 24 bits, a grey JPEG as 8 bits with a grey
 * palette, a GIF as 8 bits with its palette, a PNG as 32 bits with alpha,
 * 24 bits or indexed as stored, a TIFF as 32 bits with alpha or 24 bits, a
 * BMP or TGA at its own depth; a WebP, AVIF or HEIF picture as 32 bits
 * when it has alpha, else 24 bits (a WebP animation's first frame drawn on
 * its canvas, as 32 bits); a JPEG XL picture as 32 bits with alpha, 8-bit
 * grey or 24 bits (an animation's first frame on its canvas). An AVIF or
 * HEIF picture is cut to its clean aperture (clap), then turned and
 * mirrored as its irot and imir boxes say, in that order, a JPEG XL one
 * as its header's orientation says: they load upright, as shown. 0
 * otherwise; the object then keeps exactly what it held. The file is not
 * left open after the call.
 */
RASTREL_API int32_t Rastrel_ImageObjectLoad(ImageHandle handle, const char *path);

/**
 * Release an image object and everything it owns.
 *
 * @param handle  the object; the handle is invalid afterwards. NULL gives 0.
 *
 * @return 1 when an object was released; 0 for NULL.
 */
RASTREL_API int32_t Rastrel_DestroyImageObject(ImageHandle handle);

/**
 * Resize an image object in place by nearest neighbour: target pixel
 * (x, y) takes source pixel (x * W / width, y * H / height), counted from
 * the top-left, with truncating integer division; nothing is averaged.
 *
 * @param handle  the object. NULL gives 0.
 * @param width   the new width; 0 or less leaves the object unchanged.
 * @param height  the new height; 0 or less leaves the object unchanged.
 *
 * @return 1 when resized, and also when nothing changes (a size of 0 or
 * less, the object's own size, or fewer than 8 bits per pixel). 0 when
 * handle is NULL or the object is empty, and when memory for the new size
 * ran out (the object is then empty).
 */
RASTREL_API int32_t Rastrel_StretchImageObject(ImageHandle handle, int32_t width, int32_t height);

/**
 * Decode a picture file straight to a new size: the result of
 * Rastrel_ImageObjectLoad followed by Rastrel_StretchImageObject with the
 * same width and height, pixel for pixel and with the same depth, palette
 * and resolution. A JPEG is sampled while it decodes, so the picture is
 * never held at its own size; other formats load fully, then stretch.
 *
 * @param handle      the object. NULL gives 0.
 * @param path        the file, as for Rastrel_ImageObjectLoad. NULL gives 0.
 * @param width       the new width; 0 or less loads without stretching.
 * @param height      the new height; 0 or less loads without stretching.
 * @param sourceSize  receives the picture's own width and height (two
 *                    values) on success; NULL when not wanted.
 *
 * @return 1 when the file decoded and the object now holds it at the new
 * size. 0 when the file does not decode, or memory for the picture ran out;
 * the object then keeps exactly what it held and sourceSize is not written.
 */
RASTREL_API int32_t Rastrel_ImageObjectLoadStretched(ImageHandle handle, const char *path,
                                                     int32_t width, int32_t height,
                                                     int32_t *sourceSize);

/**
 * Copy a region of one image object into another.
 *
 * @param source  the object to copy from (8 bits per pixel or more). NULL
 *                gives 0.
 * @param target  receives the region, replacing what it held; it keeps the
 *                source's depth, palette and colour masks. NULL gives 0.
 * @param region  left, top, right, bottom in source pixels from its
 *                top-left; right and bottom exclusive. Clipped to the
 *                source, so a region half outside gives the overlap.
 *
 * @return 1 when target holds the clipped region. 0, target unchanged,
 * when either handle is NULL, source is empty, target is source, source
 * has fewer than 8 bits per pixel, region does not overlap source, or
 * memory ran out.
 */
RASTREL_API int32_t Rastrel_GetImageObjectSubBlock(ImageHandle source, ImageHandle target,
                                                   RastrelRect region);

/**
 * Write an image object to a file in the format its extension selects.
 *
 * @param handle   the object. NULL gives 0.
 * @param path     the file to write, whose extension (any case) names a
 *                 format that Rastrel_GetFormatInfo lists with
 *                 RASTREL_FORMAT_WRITES. An existing file is replaced. NULL
 *                 gives 0.
 * @param quality  for JPEG the quality in percent, 0 (smallest) to 100
 *                 (best), values outside taken as the nearer end; for WebP,
 *                 AVIF and JPEG XL likewise 1 (smallest) to 100 (best), 0
 *                 and below taken as 1, mapped onto each encoder's scale:
 *                 WebP: libwebp's quality q itself (method 4); AVIF: the
 *                 quantizer (100 - q) * 63 / 100, rounded, for colour and
 *                 alpha (libaom, speed 8; 4:2:0, grey as 4:0:0); JPEG XL:
 *                 the distance 0.1 + (100 - q) * 0.09 from q 30 up, and
 *                 6.4 + 2.5^((30 - q) / 5) / 6.25 below, at most 25 (cjxl's mapping;
 *                 effort 5); for TGA 1 packs the rows (run-length) and any
 *                 other value writes them raw; unused by the other formats.
 *
 * @return 1 when the whole file was written. 0 when handle or path is
 * NULL, the object is empty, the extension has no writer, the format
 * cannot hold the picture (TGA below 8 bits per pixel), or any write
 * failed. The file is written beside the target as a new file (unnamed
 * where the file system allows, else under a temporary name
 * ".NAME.pelorin-PID-HOST.XXXXXX" that says which process of which host
 * writes it) and renamed over it only when complete, so on failure an old
 * file at path stays as it was and no partial file is left. Before a
 * temporary name is first taken in a folder by a process, the folder's
 * temporary files of writers of this host that no longer run (a kill left
 * them) are removed; no other file is touched. The target's folder is
 * looked up once; every later step is made relative to it. A file replaced keeps its permission
 * bits, and its owner and group when the caller may give files away
 * (root). A symbolic link at path is replaced itself: the file it names is
 * never changed. A path that names a directory, a device, a FIFO or a
 * socket is not written, and the call returns 0 with errno EINVAL. Any
 * other failure leaves errno other than EINVAL: the system's reason where
 * the file gave one (ENOSPC, EFBIG, EACCES, ...). A JPEG is
 * baseline, with Huffman tables made for the picture: the pixels of the
 * standard tables in fewer bytes. A WebP, AVIF or JPEG XL file keeps
 * alpha (32 bits whose fourth byte is not 0 everywhere), and JPEG XL and
 * AVIF keep grey as grey; WebP stores grey as colour. The metadata the
 * object holds (Rastrel_CopyImageMetadata) goes into JPEG, WebP, AVIF and
 * JPEG XL files.
 */
RASTREL_API int32_t Rastrel_SaveImageObject(ImageHandle handle, const char *path, int32_t quality);

/* Choices for Rastrel_SaveImageObjectEx, or-ed together. */
#define RASTREL_SAVE_PROGRESSIVE 0x1 /* a progressive JPEG instead of a baseline one */

/**
 * Write an image object as Rastrel_SaveImageObject does, with a largest
 * file size (JPEG, WebP, AVIF, JPEG XL) and, for JPEG, progressive coding.
 *
 * @param handle    the object. NULL gives 0.
 * @param path      the file to write, as for Rastrel_SaveImageObject. NULL
 *                  gives 0.
 * @param quality   as for Rastrel_SaveImageObject; with maxBytes, the
 *                  highest quality tried.
 * @param options   0, or RASTREL_SAVE_PROGRESSIVE for a format that
 *                  Rastrel_GetFormatInfo lists with RASTREL_FORMAT_PROGRESSIVE
 *                  (JPEG). Any other bit gives 0.
 * @param maxBytes  0 for no limit; otherwise the file holds at most this
 *                  many bytes: it is written at the highest quality from 1
 *                  to quality (taken into 1..100 first) whose file fits,
 *                  chosen on files built in memory, and written once (the
 *                  search takes a file's size to grow with the quality).
 *                  A picture that fits at quality is written exactly as
 *                  without the limit. Below 0 gives 0.
 * @param pResult   may be NULL. Receives the quality written on success
 *                  (quality as given for a format other than JPEG); -1 when
 *                  the picture does not fit in maxBytes even at quality 1;
 *                  0 on every other failure.
 *
 * @return 1 when the whole file was written. 0 when Rastrel_SaveImageObject
 * would give 0, for the bad arguments above, for options or a maxBytes
 * other than 0 with a format that Rastrel_GetFormatInfo does not list with
 * RASTREL_FORMAT_SAVE_CHOICES (JPEG, WebP, AVIF, JPEG XL), for
 * RASTREL_SAVE_PROGRESSIVE with a format without RASTREL_FORMAT_PROGRESSIVE
 * (RASTREL_ERR_UNSUPPORTED), and when the picture does not fit (no file is
 * written then). The file is replaced as
 * by Rastrel_SaveImageObject: on failure an old file at path stays as it
 * was and no partial file is left; a link at path is replaced itself, and a
 * path that is not a regular file gives 0 with errno EINVAL. Decoding gives
 * the same pixels with and without RASTREL_SAVE_PROGRESSIVE.
 */
RASTREL_API int32_t Rastrel_SaveImageObjectEx(ImageHandle handle, const char *path, int32_t quality,
                                              int32_t options, int32_t maxBytes, int32_t *pResult);

/**
 * Write an image object into a folder that the caller holds open, as
 * Rastrel_SaveImageObjectEx writes it to a path. The folder is never
 * looked up by a name: the new file is created, linked and renamed over
 * the old one relative to dirfd (openat, linkat, renameat), so a folder
 * renamed, or swapped for a link to another folder, while the picture is
 * written cannot send the file anywhere else. The folder's named
 * temporary files whose writer, a process of this host, has ended are
 * removed first where the file system has no unnamed files (see
 * Rastrel_SaveImageObject).
 *
 * @param handle    the object. NULL gives 0.
 * @param dirfd     an open descriptor of the folder (opened with
 *                  O_DIRECTORY; O_PATH will do), or AT_FDCWD for the working
 *                  directory. It stays the caller's. Another negative value
 *                  gives 0; a descriptor of something else than a folder
 *                  fails the save.
 * @param name      the file's name in the folder, its extension picking the
 *                  format as the path of Rastrel_SaveImageObject does. NULL,
 *                  "" or a name holding "/" gives 0.
 * @param quality   as for Rastrel_SaveImageObjectEx.
 * @param options   as for Rastrel_SaveImageObjectEx.
 * @param maxBytes  as for Rastrel_SaveImageObjectEx.
 * @param pResult   as for Rastrel_SaveImageObjectEx (may be NULL).
 *
 * @return as Rastrel_SaveImageObjectEx, with the same replacement rules: a
 * link at name is replaced itself, a name that is a directory, device, FIFO
 * or socket gives 0 with errno EINVAL, and on any failure an old file stays
 * as it was. With options and maxBytes 0 the file is byte for byte the one
 * Rastrel_SaveImageObject writes, in any format, and *pResult receives
 * quality.
 */
RASTREL_API int32_t Rastrel_SaveImageObjectAt(ImageHandle handle, int dirfd, const char *name, int32_t quality,
                                              int32_t options, int32_t maxBytes, int32_t *pResult);

/* ---- smooth resizing, orientation and metadata ------------------------
 *
 * Functions beyond the plain object calls above, for pictures that should
 * look right: a smooth stretch, a load that shrinks a JPEG while decoding
 * it, the EXIF orientation, and a JPEG's colour profile and details kept in
 * the saved file. None of them changes what the calls above do on objects
 * that never met them.
 */

/**
 * Resize an image object in place with a separable Lanczos-3 filter: each
 * target pixel is a weighted sum of the source pixels around its centre,
 * rows first and then columns. When shrinking, the kernel is widened by the
 * reduction factor of its axis (so every source pixel counts, as a low-pass
 * filter should); when enlarging it keeps its natural width of three source
 * pixels either side. The weights of each axis are worked out once, in
 * fixed point, and every result is rounded to the nearest level and kept
 * within 0..255. Pixel centres are aligned: target pixel x covers source
 * pixels x * W / width to (x + 1) * W / width. Edges are handled by
 * leaving out the weights that fall outside the picture and scaling the
 * rest to a sum of one. A picture of one colour stays exactly that colour.
 *
 * @param handle  the object. NULL gives 0.
 * @param width   the new width, 1 to 65535.
 * @param height  the new height, 1 to 65535.
 *
 * @return 1 when resized, and also when the size is the object's own
 * (nothing changes then, not even the depth). 0, the object unchanged, when
 * handle is NULL, the object is empty, width or height is outside 1..65535
 * or the new picture would pass the size limits of Rastrel_CreateImageObject,
 * or memory ran out.
 * Pixel formats: 24 bits stays 24 bits; 32 bits stays 32 bits, each of the
 * four bytes filtered on its own (the fourth byte is not used as a weight);
 * 8 bits with the grey palette (entry i is grey level i, as a grey JPEG
 * loads) stays 8-bit grey and is filtered as grey levels. Any other picture
 * (1, 4 or 8 bits with another palette, 16 bits) is first turned into 24
 * bits, and the result is 24 bits.
 */
RASTREL_API int32_t Rastrel_StretchImageObjectSmooth(ImageHandle handle, int32_t width, int32_t height);

/**
 * Decode a picture file into an image object, as Rastrel_ImageObjectLoad
 * does, at a reduced size when the picture is a JPEG that will be shrunk
 * to width x height afterwards: libjpeg's DCT scaling then decodes it at
 * the largest reduction of 1/2, 1/4 and 1/8 that keeps both sides at least
 * twice width and twice height (a reduced side being the stored side
 * divided by 2, 4 or 8, rounded up). A picture too small for 1/2 loads in
 * full. The caller finishes with Rastrel_StretchImageObjectSmooth. A JPEG
 * decoded at least twice as wide and high as the target has its colour
 * planes widened by repeating their samples rather than interpolating them
 * (faster; the smooth stretch evens it out), so its pixels may differ by a
 * few levels from a full load's.
 *
 * @param handle  the object. NULL gives 0.
 * @param path    the file, as for Rastrel_IsValidImage. NULL gives 0.
 * @param width   the width the caller will stretch to, in the file's stored
 *                orientation (before any turn for EXIF orientation).
 * @param height  the height likewise. A width or height of 0 or less loads
 *                in full.
 *
 * @return as Rastrel_ImageObjectLoad: 1 when the file decoded and the
 * object holds it (a JPEG at the reduced size, with the depths of
 * Rastrel_ImageObjectLoad), 0 otherwise with the object keeping exactly
 * what it held. A JPEG decodes at a reduced size exactly when it decodes in
 * full. A still WebP picture is reduced while it decodes by libwebp's
 * scaler, by the largest whole factor k that keeps both sides at least
 * twice width and twice height (the stored side divided by k, rounded up).
 * Other pictures always load in full (AVIF, HEIF and JPEG XL among them:
 * their decoders have no reduced decode). Use
 * Rastrel_GetImageHeaderSize (or Rastrel_GetImageSize) for the stored size.
 */
RASTREL_API int32_t Rastrel_ImageObjectLoadForSize(ImageHandle handle, const char *path,
                                                   int32_t width, int32_t height);

/**
 * Read the EXIF orientation (tag 0x0112) of a JPEG or WebP file: how the stored
 * picture must be turned or mirrored to show upright. 1 is upright as
 * stored; 2 mirrored left to right; 3 turned half a turn; 4 mirrored top to
 * bottom; 5 mirrored along the top-left to bottom-right diagonal; 6 to be
 * turned a quarter turn clockwise; 7 mirrored along the other diagonal; 8
 * to be turned a quarter turn anticlockwise.
 *
 * @param path          the file. NULL gives 0.
 * @param pOrientation  receives the orientation. NULL gives 0.
 *
 * @return 1 with *pOrientation set: the file's orientation, or 1 when the
 * file holds none, holds a value outside 1..8, holds EXIF data that does
 * not parse, or is not a JPEG. A file named .webp is read for its EXIF
 * chunk instead; a file named .avif, .heic, .heif or .jxl gives 1, since
 * its own orientation (irot and imir, the JPEG XL header's) is applied by
 * its load. Only the first EXIF block counts, and only
 * the markers before the coded data (and before a damaged one) are read.
 * 0, *pOrientation untouched, when path or pOrientation is NULL or the
 * file cannot be opened or is not a regular file.
 */
RASTREL_API int32_t Rastrel_GetImageOrientation(const char *path, int32_t *pOrientation);

/**
 * Turn and/or mirror an image object so that a picture stored with EXIF
 * orientation o (see Rastrel_GetImageOrientation) shows upright.
 * Orientations 5 to 8 exchange width and height. The depth, palette,
 * resolution (exchanged with the sides) and any copied metadata stay.
 *
 * @param handle       the object. NULL gives 0.
 * @param orientation  1 to 8; 1 changes nothing.
 *
 * @return 1 when the object now shows upright (also for orientation 1). 0,
 * the object unchanged, when handle is NULL, the object is empty,
 * orientation is outside 1..8, the picture has fewer than 8 bits per pixel
 * (and orientation is not 1), or memory ran out.
 */
RASTREL_API int32_t Rastrel_OrientImageObject(ImageHandle handle, int32_t orientation);

/* Kinds of metadata for Rastrel_CopyImageMetadata, or-ed together. */
#define RASTREL_METADATA_ICC  0x1 /* the ICC colour profile (APP2 ICC_PROFILE) */
#define RASTREL_METADATA_EXIF 0x2 /* the EXIF details (APP1 Exif) */
#define RASTREL_METADATA_XMP  0x4 /* the XMP packet (APP1 XMP) */

/**
 * Copy metadata from a JPEG, WebP, AVIF, HEIF or JPEG XL file into an
 * image object, to be written by every later JPEG, WebP, AVIF or JPEG XL
 * save of the object: Rastrel_SaveImageObject and
 * Rastrel_SaveImageObjectEx, baseline and progressive, and under a size
 * limit (which counts the metadata's bytes). The object then holds exactly
 * the kinds asked for that the source has; what it held before is
 * replaced. The ICC profile is written as APP2 ICC_PROFILE markers,
 * split over as many as it needs; the XMP packet as its APP1 marker, with
 * every tiff:Orientation in it set to 1; the EXIF details as an APP1 marker
 * with the orientation set to 1 (the saved pixels are taken to be upright)
 * and the embedded thumbnail (IFD1) left out. A WebP file takes them as its
 * ICCP, EXIF (the TIFF structure) and XMP chunks, an AVIF file as its colr
 * box and Exif and XMP items, a JPEG XL file as its colour encoding and Exif
 * and xml boxes. Saves in other formats ignore the metadata. A file named
 * .webp, .avif, .heic, .heif or .jxl is read as that format: the profile of
 * its ICCP chunk, colr box or JPEG XL colour encoding (none for a JPEG XL
 * picture in sRGB; for an AVIF or HEIF colr box of code points, nclx, the
 * profile lcms2 builds from its primaries and transfer as
 * Rastrel_SetImageObjectColour describes, none for sRGB's, PQ or HLG), its
 * EXIF (rewritten as above; the orientation the load applies is then
 * already done) and XMP. Any other file is read as a JPEG, whatever its
 * name.
 * The metadata stays with the object through stretching, turning and
 * saving; Rastrel_GetImageObjectSubBlock gives its target the source's;
 * a successful Rastrel_ImageObjectLoad or Rastrel_ImageObjectLoadForSize
 * into the object drops it (it belonged to the picture replaced).
 * Damaged metadata is left out, never failed on: an ICC profile whose
 * markers are missing, repeated or inconsistent, EXIF data that does not
 * parse or whose rewritten form would not fit one marker. An extended XMP
 * packet (spread over further markers) is not copied.
 *
 * @param handle      the object; it may be empty. NULL gives 0.
 * @param sourcePath  the file to copy from. NULL gives 0 unless what
 *                    is 0.
 * @param what        an or of RASTREL_METADATA_ICC, RASTREL_METADATA_EXIF
 *                    and RASTREL_METADATA_XMP; 0 drops all the object
 *                    holds (sourcePath is not read). Any other bit gives 0.
 *
 * @return 1 when the object holds what the source had of the kinds asked
 * for (nothing, when it had none: still 1). 0, the object's metadata
 * unchanged, for the arguments above, a file that cannot be opened or is
 * not a regular file, a file that is not a JPEG (or not of the newer format
 * its name gives) or whose markers before the coded data (whose boxes or
 * chunks) are damaged, or exhausted memory.
 */
RASTREL_API int32_t Rastrel_CopyImageMetadata(ImageHandle handle, const char *sourcePath, int32_t what);

/* Colour handling of an object's loads, for Rastrel_SetImageObjectColour. */
#define RASTREL_COLOUR_AS_STORED 0 /* pixels as the file stores them (every new object) */
#define RASTREL_COLOUR_TO_SRGB   1 /* pixels turned into sRGB from the file's profile */

/**
 * Choose how every later load into an image object treats colour:
 * Rastrel_ImageObjectLoad, Rastrel_ImageObjectLoadStretched,
 * Rastrel_ImageObjectLoadForSize and every other export that loads into an
 * object it is given (not Rastrel_CreateImageObjectByFile, whose object is
 * new). A new object loads with RASTREL_COLOUR_AS_STORED.
 *
 * With RASTREL_COLOUR_TO_SRGB, a picture whose file holds an ICC colour
 * profile (a JPEG's APP2 markers, a WebP's ICCP chunk, the colr box of an
 * AVIF or HEIF file, a JPEG XL's colour encoding) that is not sRGB is
 * turned into sRGB through lcms2 as it loads. An AVIF or HEIF whose colr
 * box gives code points (nclx, ITU-T H.273) instead of a profile counts as
 * holding the profile lcms2's cmsCreateRGBProfile builds from them: the
 * primaries and white point of colour primaries 1 (BT.709), 4, 5, 6, 7, 8,
 * 9 (BT.2020), 11 (DCI-P3), 12 (Display P3) or 22, with the tone curve of
 * transfer 13 (sRGB), 1, 6, 14 or 15 (BT.709's), 7 (SMPTE 240M), 4 (gamma
 * 2.2), 5 (gamma 2.8) or 8 (linear); unspecified values (2) count as
 * BT.709 primaries and the sRGB curve, so sRGB's code points change
 * nothing. Other transfers, PQ (16) and HLG (18) among them, are loaded as
 * stored: showing high dynamic range in sRGB takes a tone mapping, which
 * the library does not do. The turn: relative colorimetric intent
 * with black-point compensation, the 8-bit transform lcms2 builds from that
 * profile to its own sRGB profile (cmsCreate_sRGBProfile), applied to every
 * pixel. A 24 or 32-bit picture is turned under an RGB profile (the fourth
 * byte of 32 bits is kept), an 8-bit grey one under a grey profile (to a
 * grey of sRGB's tone curve); a CMYK or YCCK JPEG with a CMYK profile is
 * turned into colour through that profile (TYPE_CMYK_8, or its inverted
 * form for a JPEG with an Adobe marker) instead of the plain inversion. A
 * picture without a profile, with a profile lcms2 cannot read, with one of
 * another colour space than its pixels, or with an RGB profile that sends
 * no colour more than one level away from sRGB (an sRGB profile under any
 * name) loads exactly as with RASTREL_COLOUR_AS_STORED, byte for byte. The
 * metadata an object holds (Rastrel_CopyImageMetadata) is not changed:
 * keeping a profile and turning the pixels out of it do not go together.
 * A load stretched by nearest neighbour turns the pixels it keeps, which
 * gives the same pixels as turning them all first.
 *
 * @param handle  the object; it may be empty. NULL gives 0.
 * @param mode    RASTREL_COLOUR_AS_STORED or RASTREL_COLOUR_TO_SRGB; any
 *                other value gives 0.
 *
 * @return 1 with the choice made; 0, nothing changed, for the arguments
 * above.
 */
RASTREL_API int32_t Rastrel_SetImageObjectColour(ImageHandle handle, int32_t mode);

/* How Rastrel_TranscodeLossless stored a picture (*pResult). */
#define RASTREL_LOSSLESS_RECODED             1 /* a JPEG's coefficients re-coded */
#define RASTREL_LOSSLESS_COPIED              2 /* the source's bytes as they are */
#define RASTREL_LOSSLESS_JPEG_RECONSTRUCTION 3 /* a JPEG in JPEG XL, to come back whole */
#define RASTREL_LOSSLESS_PIXELS              4 /* the decoded pixels, losslessly */

/**
 * Store a picture file again in the format of targetPath's extension
 * without losing anything: nothing is resized, cut, turned or turned into
 * another colour space, and the target's pixels decode to exactly the
 * source's.
 *
 * A JPEG source (by its extension) into a JPEG target: its coefficients
 * re-coded with Huffman tables made for the picture, in progressive scans
 * with RASTREL_SAVE_PROGRESSIVE (as jpegtran -optimize [-progressive]).
 * When that file is not smaller than the source, the source's own bytes are
 * written instead, so the target is never larger. The re-coded file keeps
 * the source's ICC profile always, its EXIF (as stored: the orientation
 * stays, since the picture is not turned) and XMP when metadata asks for
 * them, and nothing else of its markers; a source whose EXIF is left out
 * and whose orientation is not 1 keeps an EXIF block holding only that
 * orientation.
 * A JPEG source into a JPEG XL target: its coefficients recompressed with
 * libjxl's JPEG reconstruction data, so that a JPEG XL decoder (djxl) gives
 * back the source file byte for byte; every marker is kept, whatever
 * metadata says.
 * Any other picture the library reads (and a JPEG into WebP) into a WebP or
 * JPEG XL target: the first frame decoded as Rastrel_ImageObjectLoad does
 * and stored in lossless WebP (exact, the colour under transparent pixels
 * too) or lossless JPEG XL (modular); the ICC profile always, and the EXIF
 * and XMP asked for that the source holds go with it. The picture shows as
 * the source shows: a JPEG's or WebP's EXIF and XMP are kept as stored (its
 * load does not turn it, so its orientation stays), and a source whose EXIF
 * is left out and whose orientation is not 1 gets an EXIF block holding
 * only that orientation; an AVIF, HEIF or JPEG XL source loads upright, so
 * its EXIF and XMP are rewritten as Rastrel_CopyImageMetadata rewrites
 * them (orientation 1). A JPEG XL target carries the orientation in its
 * header, which its readers apply (so it decodes upright, and
 * Rastrel_GetImageOrientation gives 1 for it).
 *
 * @param sourcePath  the picture file. NULL gives 0.
 * @param targetPath  the file to write, as for Rastrel_SaveImageObject, of
 *                    a format that Rastrel_GetFormatInfo lists with
 *                    RASTREL_FORMAT_LOSSLESS (JPEG, WebP, JPEG XL); it may
 *                    be sourcePath itself. NULL gives 0.
 * @param options     0, or RASTREL_SAVE_PROGRESSIVE for a JPEG target.
 *                    Any other bit gives 0.
 * @param metadata    an or of RASTREL_METADATA_EXIF and RASTREL_METADATA_XMP
 *                    (RASTREL_METADATA_ICC is taken as set); any other bit
 *                    gives 0.
 * @param pResult     may be NULL. Receives how the picture was stored, a
 *                    RASTREL_LOSSLESS_ value, on success; 0 on failure.
 *
 * @return 1 when the whole file was written. 0 for the arguments above, a
 * target format without lossless storage (RASTREL_ERR_UNSUPPORTED), a JPEG
 * target for a source that is not a JPEG (unsupported), progressive coding
 * for a target other than JPEG (unsupported), a source that does not decode
 * (as Rastrel_ImageObjectLoad fails), or a failed write. The file is
 * written as by Rastrel_SaveImageObject: whole or not at all, errno as it
 * says.
 */
RASTREL_API int32_t Rastrel_TranscodeLossless(const char *sourcePath, const char *targetPath, int32_t options,
                                              int32_t metadata, int32_t *pResult);

/**
 * Store a picture file again without losing anything, as
 * Rastrel_TranscodeLossless does, into a folder that the caller holds open:
 * the new file is created, linked and renamed over the old one relative to
 * dirfd, as Rastrel_SaveImageObjectAt writes (the folder is never looked
 * up by a name while the file is written).
 *
 * @param sourcePath  the picture file, a path as for
 *                    Rastrel_TranscodeLossless. NULL gives 0.
 * @param dirfd       an open descriptor of the target's folder (O_DIRECTORY;
 *                    O_PATH will do), or AT_FDCWD. It stays the caller's.
 *                    Another negative value gives 0; a descriptor of
 *                    something else than a folder fails the write.
 * @param targetName  the file's name in the folder, its extension picking
 *                    the format as targetPath's does. NULL, "" or a name
 *                    holding "/" gives 0.
 * @param options     as for Rastrel_TranscodeLossless.
 * @param metadata    as for Rastrel_TranscodeLossless.
 * @param pResult     as for Rastrel_TranscodeLossless (may be NULL).
 *
 * @return as Rastrel_TranscodeLossless, with the replacement rules of
 * Rastrel_SaveImageObjectAt. With dirfd AT_FDCWD and a name of the working
 * directory, the file is byte for byte the one Rastrel_TranscodeLossless
 * writes to that name.
 */
RASTREL_API int32_t Rastrel_TranscodeLosslessAt(const char *sourcePath, int dirfd, const char *targetName,
                                                int32_t options, int32_t metadata, int32_t *pResult);

/* Loads for Rastrel_EstimateLoadMemory, each with the stretch after it. */
#define RASTREL_LOAD_PROBE     0 /* Rastrel_GetImageSize (or Rastrel_IsValidImage) */
#define RASTREL_LOAD_STRETCH   1 /* Rastrel_ImageObjectLoad, then Rastrel_StretchImageObject */
#define RASTREL_LOAD_STRETCHED 2 /* Rastrel_ImageObjectLoadStretched */
#define RASTREL_LOAD_SMOOTH    3 /* Rastrel_ImageObjectLoadForSize, then
                                    Rastrel_StretchImageObjectSmooth */
#define RASTREL_LOAD_TURNED 0x10 /* or-ed with STRETCH or SMOOTH: the picture is
                                    turned (Rastrel_OrientImageObject) between
                                    the load and the stretch */

/**
 * Estimate the most memory for pixels that a load of the file at path holds
 * at once, with the stretch after it, reading the file's header alone
 * (nothing is decoded; a JPEG's markers are read up to its first scan): the
 * decoded picture, what the decoder keeps beside it (a progressive JPEG's
 * coefficients, a BMP or TGA file read whole), the stretched picture (at
 * the decoded picture's depth, up to 32 bits a pixel) and,
 * for the smooth stretch, its middle picture. Each format counts the way
 * the library loads it: a JPEG loaded for a size at its reduced scale, one
 * loaded stretched by the sampled decode at the bytes of its rows and of
 * the result. Meant for scheduling (how many pictures to convert at once);
 * the loads check every size again before they allocate.
 *
 * @param path    the file, as for Rastrel_IsValidImage. NULL gives 0.
 * @param use     one of RASTREL_LOAD_PROBE, RASTREL_LOAD_STRETCH,
 *                RASTREL_LOAD_STRETCHED and RASTREL_LOAD_SMOOTH, the second
 *                and the last of them perhaps or-ed with RASTREL_LOAD_TURNED,
 *                which counts the second copy of the decoded picture that a
 *                turn holds; any other value gives 0.
 * @param width   the width of the stretch, as passed to that load or
 *                stretch; ignored for RASTREL_LOAD_PROBE, else 0 or less
 *                gives 0.
 * @param height  the height likewise.
 * @param pBytes  receives the bytes. NULL gives 0.
 *
 * @return 1 with *pBytes set. 0, *pBytes untouched, for the arguments above,
 * a file that cannot be opened or is not a regular file, a format the
 * library does not read, a header that does not parse, or a picture that
 * the loads refuse before allocating (a side above 65535 or more than
 * 1 GiB at 24 bits a pixel): such a load fails at once and costs nothing.
 * A file whose header parses but whose data is damaged gives 1, and its
 * load then fails.
 */
RASTREL_API int32_t Rastrel_EstimateLoadMemory(const char *path, int32_t use, int32_t width, int32_t height,
                                               uint64_t *pBytes);

/**
 * Give back the memory that the calling thread keeps from one decode to the
 * next: the coefficient buffer of the largest picture stored in several
 * scans (a progressive JPEG) that Rastrel_ImageObjectLoadStretched decoded
 * on this thread, kept so that the next such picture need not have the
 * system map and clear it afresh, and the filter weights of the last sizes
 * the smooth filter worked for (at most 2 MiB), kept so that a batch of
 * pictures of one size works them out once. It goes anyway when the thread
 * ends, or when the library is unloaded. A
 * caller that bounds the memory of the pictures it converts at once calls
 * this after a picture large enough that the memory kept by its idle
 * threads would matter. Changes nothing else: the next decode on the thread
 * takes new memory as it needs.
 *
 * @return 1.
 */
RASTREL_API int32_t Rastrel_ReleaseThreadMemory(void);

/**
 * Decode a picture file into an image object filtered smoothly to exactly
 * width x height: what Rastrel_ImageObjectLoadForSize followed by
 * Rastrel_StretchImageObjectSmooth gives, in one call that a JPEG takes
 * faster. A grey, YCbCr or RGB JPEG is decoded without its colour planes
 * widened or its colours converted, each plane reduced within the decode
 * on each side as far as it keeps at least twice the new size there (each
 * 8 x 8 block gives 1 to 8 samples a side, from its lower frequencies; a
 * plane with less keeps all it has), and each plane goes through the same
 * Lanczos-3 filter straight to the target (a subsampled plane's samples
 * sit at the centre of the pixels they cover, as libjpeg's fancy
 * upsampling places them); the colours are converted at the new size. Its
 * pixels are close to those of the two calls (the colour planes keep more
 * of their detail: they are filtered once, not widened first), not the
 * same bytes. Other pictures, and CMYK or YCCK JPEGs, are loaded and
 * filtered as the two calls do.
 *
 * @param handle      the object. NULL gives 0.
 * @param path        the file, as for Rastrel_IsValidImage. NULL gives 0.
 * @param width       the new width, in the file's stored orientation;
 *                    1 to 65535.
 * @param height      the new height likewise.
 * @param sourceSize  receives the picture's stored width and height
 *                    (int32_t[2]) on success; NULL to not ask.
 *
 * @return 1 when the object holds the filtered picture: 8-bit grey for a
 * grey JPEG, 24 bits for any other JPEG, the depths of
 * Rastrel_StretchImageObjectSmooth for other formats; without metadata.
 * 0, the object keeping exactly what it held and sourceSize untouched,
 * for the arguments above, a size past the library's limits, a file that
 * does not decode (exactly the files Rastrel_ImageObjectLoad refuses) or
 * when memory runs out.
 */
RASTREL_API int32_t Rastrel_ImageObjectLoadSmooth(ImageHandle handle, const char *path, int32_t width,
                                                  int32_t height, int32_t *sourceSize);

/* For Rastrel_SetThreadAllowance: no allowance, the state of every thread
   at first. */
#define RASTREL_NO_ALLOWANCE UINT64_MAX

/**
 * Bound the pixel memory that the image objects of the calling thread may
 * hold together from now on: the pixel block of every object made, loaded,
 * stretched, turned or cropped on this thread is counted (the block of an
 * object destroyed or replaced on this thread is counted off again), and an
 * operation that would make the count pass bytes fails as if memory had run
 * out (the reason: RASTREL_ERR_OVER_ALLOWANCE), before the block is
 * allocated. A caller that reserved a picture's
 * estimate (Rastrel_EstimateLoadMemory) of its budget sets it here, so that
 * a file whose header promises less than its decode needs can never take
 * more than was reserved: its load fails, Rastrel_GetThreadAllowanceNeed
 * tells how much it would have held, and the caller may reserve that much
 * and load again. What decoders hold beside the objects (a progressive
 * JPEG's coefficients, a file read whole, libtiff's strips) is not counted;
 * the estimates count it, so a picture whose estimate is right never fails
 * for its allowance. Other threads are not affected.
 *
 * @param bytes  the most the thread's objects may hold at once; 0 lets no
 *               picture be made; RASTREL_NO_ALLOWANCE removes the bound.
 *               Every call starts the count afresh at 0 (objects made
 *               before are not counted) and forgets any need noted.
 *
 * @return 1.
 */
RASTREL_API int32_t Rastrel_SetThreadAllowance(uint64_t bytes);

/**
 * Tell whether an operation on the calling thread failed for its allowance
 * (Rastrel_SetThreadAllowance) since the allowance was last set, and how
 * much the thread's objects would then have held at once.
 *
 * @param pBytes  receives, when the call gives 1, the largest count that
 *                an allocation refused for the allowance would have made,
 *                that allocation included. NULL gives 0.
 *
 * @return 1 with *pBytes set when some allocation was refused; 0, *pBytes
 * untouched, when none was, when the thread has no allowance, or for NULL.
 */
RASTREL_API int32_t Rastrel_GetThreadAllowanceNeed(uint64_t *pBytes);

/* ---- drawing and capture ---------------------------------------------
 *
 * A device context (RastrelDC) is a RastrelDeviceContext of RastrelTypes.h:
 * a 32-bit surface (blue, green, red, unused; the byte order of
 * QImage::Format_RGB32) that the caller fills in over its own pixels.
 * Rectangles are RastrelRect values. Drawing writes 0xFF in the unused
 * byte, touches only pixels of the surface that the destination covers, and
 * never reads outside the picture: destination pixels whose source lies
 * outside the picture keep what they held. A NULL dc, a context without
 * pixels or one that is not 32 bits deep is not drawn on, yet the call still
 * counts as done. Every draw leaves the context's stretch mode as it was.
 *
 * Stretching drops or repeats whole pixels, nothing is averaged: pixel k of
 * the destination (counted from its first pixel) takes pixel
 * floor(k * source extent / destination extent) of the source, on each axis.
 * Rectangles are used as they come, not clipped or ordered: a rectangle whose
 * right lies left of its left (or bottom above top) covers the same pixels
 * mirrored, so a source and destination reversed on one axis mirror the
 * picture along it. Any values, INT32_MIN to INT32_MAX, are safe.
 */

/**
 * Decode a picture file and draw it at its own size.
 *
 * @param path  the picture, as for Rastrel_IsValidImage. NULL gives 0.
 * @param dc    the context to draw on (see above).
 * @param x, y  where the picture's top-left pixel goes on the surface.
 *
 * @return 1 when the file decoded (whatever the surface showed of it); 0
 * when it does not decode, and nothing is drawn.
 */
RASTREL_API int32_t Rastrel_DrawImageOnDC(const char *path, RastrelDC dc, int32_t x, int32_t y);

/**
 * Decode a picture file and draw the whole picture stretched to fill dest
 * exactly, without keeping its proportions.
 *
 * @param path  the picture, as for Rastrel_IsValidImage. NULL gives 0.
 * @param dc    the context to draw on (see above).
 * @param dest  the rectangle on the surface to fill.
 *
 * @return 1 when the file decoded; 0 when it does not, and nothing is drawn.
 */
RASTREL_API int32_t Rastrel_DrawImageOnDCRect(const char *path, RastrelDC dc, RastrelRect dest);

/**
 * Decode a picture file and draw its src part stretched to fill dest.
 *
 * @param path  the picture, as for Rastrel_IsValidImage. NULL gives 0.
 * @param dc    the context to draw on (see above).
 * @param src   the part of the picture, in its pixels from its top-left; it
 *              may reach past the picture's edges.
 * @param dest  the rectangle on the surface to fill.
 *
 * @return 1 when the file decoded; 0 when it does not, and nothing is drawn.
 */
RASTREL_API int32_t Rastrel_DrawImageRectOnDCRect(const char *path, RastrelDC dc, RastrelRect src,
                                                  RastrelRect dest);

/**
 * Capture an area of a device context as a 24-bit picture and save it in
 * the format the extension of path selects (not only JPEG).
 *
 * @param dc       the context to read (see above). NULL gives 0.
 * @param area     the rectangle to capture; the picture gets its width and
 *                 height. Parts of it outside the surface come out black.
 * @param path     the file to write, as for Rastrel_SaveImageObject. NULL
 *                 gives 0.
 * @param quality  as for Rastrel_SaveImageObject.
 *
 * @return 1 when the whole file was written. 0, with nothing written and
 * nothing left allocated, for an empty area (right <= left or bottom <=
 * top), a palette device (8 bits per pixel or fewer), a context without
 * pixels, an area too large to hold (more than 2 GiB at 32 bits, or beyond
 * the library's picture size limits), or a save that fails (an extension
 * without a writer, a file that cannot be written; errno as for
 * Rastrel_SaveImageObject).
 */
RASTREL_API int32_t Rastrel_CaptureDCToJPEG(RastrelDC dc, RastrelRect area, const char *path,
                                            int32_t quality);

/**
 * Draw an image object at its own size.
 *
 * @param handle  the object. NULL gives 0.
 * @param dc      the context to draw on (see above).
 * @param x, y    where the picture's top-left pixel goes on the surface.
 *
 * @return 1 when the object holds pixels (whatever the surface showed of
 * them); 0 when handle is NULL or the object is empty, and nothing is drawn.
 */
RASTREL_API int32_t Rastrel_DrawImageObjectOnDC(ImageHandle handle, RastrelDC dc, int32_t x,
                                                int32_t y);

/**
 * Draw a whole image object stretched to fill dest exactly, without keeping
 * its proportions.
 *
 * @param handle  the object. NULL gives 0.
 * @param dc      the context to draw on (see above).
 * @param dest    the rectangle on the surface to fill.
 *
 * @return 1 when the object holds pixels; 0 when handle is NULL or the
 * object is empty, and nothing is drawn.
 */
RASTREL_API int32_t Rastrel_DrawImageObjectOnDCRect(ImageHandle handle, RastrelDC dc,
                                                    RastrelRect dest);

/**
 * Draw the src part of an image object stretched to fill dest; with equal
 * sizes this is a 1:1 view, as the picture panel paints it.
 *
 * @param handle  the object. NULL gives 0.
 * @param dc      the context to draw on (see above).
 * @param src     the part of the picture, in its pixels from its top-left; it
 *                may reach past the picture's edges.
 * @param dest    the rectangle on the surface to fill.
 *
 * @return 1 when the object holds pixels; 0 when handle is NULL or the
 * object is empty, and nothing is drawn.
 */
RASTREL_API int32_t Rastrel_DrawImageObjectRectOnDCRect(ImageHandle handle, RastrelDC dc,
                                                        RastrelRect src, RastrelRect dest);

#ifdef __cplusplus
}
#endif

#endif
