// ConvertPicture - one picture turned into a new, smaller file by its
// conversion plan (ConversionPlan.h), and the rules that name that file.
#ifndef PELORIN_CONVERTPICTURE_H
#define PELORIN_CONVERTPICTURE_H

#include <stddef.h>

#include <string>
#include <string_view>

#include "AppSettings.h"
#include "ConversionPlan.h"
#include "LibraryError.h"
#include "PictureEntry.h"

// The longest output path a conversion writes, without the zero.
constexpr size_t kMaxOutputPath = 255;

// Where a conversion stopped, one row each: X(step, label, description).
// The label names the step in a failure's line ("failed (read: ...)"); the
// description says what went wrong in a sentence. CONVERT_OK (0) when the
// file was written. In order:
//   CONVERT_NO_ENTRY       entry NULL or its source path empty
//   CONVERT_NO_SIZE        the new width or height in force is 0 or less
//   CONVERT_PATH_TOO_LONG  the output path would exceed kMaxOutputPath
//   CONVERT_NO_OBJECT      no image object (memory, library or entry point missing)
//   CONVERT_LOAD           the source could not be read or decoded
//   CONVERT_CROP           the region misses the picture or could not be copied
//   CONVERT_RESIZE         the stretch failed
//   CONVERT_WRITE          the output file could not be written
//   CONVERT_NOT_REGULAR    the output name is a directory, device, FIFO or socket
//   CONVERT_TOO_LARGE      over MaxSize even at quality 1; nothing written
//   CONVERT_FOLDER         a folder of the output could not be made, or is no
//                          folder, or a link out of the output directory
//   CONVERT_ORIENT         the picture could not be turned upright
//   CONVERT_LOSSLESS       no lossless way from this picture to the chosen format
#define PELORIN_CONVERT_STEPS(X)                                                                 \
    X(CONVERT_OK, "converted", "converted")                                                      \
    X(CONVERT_NO_ENTRY, "no picture", "no picture was given")                                    \
    X(CONVERT_NO_SIZE, "no new size", "the new width or height is not above 0")                  \
    X(CONVERT_PATH_TOO_LONG, "write: output path too long",                                      \
      "the output path would be longer than 255 characters")                                     \
    X(CONVERT_NO_OBJECT, "read: no image object", "the image library could not make an image object") \
    X(CONVERT_LOAD, "read", "the picture could not be read")                                     \
    X(CONVERT_CROP, "crop", "the region lies outside the picture")                               \
    X(CONVERT_RESIZE, "resize", "the picture could not be resized")                              \
    X(CONVERT_WRITE, "write", "the new picture could not be written")                            \
    X(CONVERT_NOT_REGULAR, "write: not a regular file", "the output name is not a regular file") \
    X(CONVERT_TOO_LARGE, "write: over the size limit even at quality 1",                         \
      "the new picture is larger than the size limit even at quality 1")                         \
    X(CONVERT_FOLDER, "write: output folder not made", "the folder of the new picture could not be made") \
    X(CONVERT_ORIENT, "turn upright", "the picture could not be turned upright")                  \
    X(CONVERT_LOSSLESS, "lossless", "the picture cannot be stored without loss in the chosen format")

enum ConvertStep {
#define PELORIN_CONVERT_STEP_ENUM(step, label, description) step,
    PELORIN_CONVERT_STEPS(PELORIN_CONVERT_STEP_ENUM)
#undef PELORIN_CONVERT_STEP_ENUM
};
static_assert(CONVERT_OK == 0, "a conversion that wrote its file is step 0");

// A short English description of nStep ("the picture could not be read"),
// for messages; never NULL ("unknown failure" for a number that is no step).
const char *ConvertStepText(ConvertStep nStep);

// The step's label ("read", "write: not a regular file"); never NULL
// ("convert" for a number that is no step).
const char *ConvertStepLabel(ConvertStep nStep);

// What is wrong with a text to append to batch pictures' names: a "/"
// would put the new file in another folder (out of the output folder with
// "/../"), a NUL byte would end the name there. The one rule for the
// window, pelorin-batch and the settings file; MakeOutputPath refuses such
// a text too.
enum class AppendTextFault { None, Slash, Nul };
AppendTextFault FaultOfAppendText(std::string_view text);

// Composes the output path of pEntry into pszOut (nOutSize bytes). The new
// file always ends in ".jpg", or in the extension of the Format chosen
// (".webp" ...; OutputFormat.h) when it is not JPEG: ".jpg" stands for that
// extension below. With szNewName empty: OutputPath empty gives
// <source dir><base><AppendText>.jpg; OutputPath set gives
// <OutputPath>/<base><AppendText>.jpg. With a new name: one holding a "/"
// gives <its dir><its base>.jpg; a bare file name gives
// <OutputPath>/<its base>.jpg, or <source dir><its base>.jpg without an
// OutputPath. The base is the file name up to its last dot. A "/" is not
// doubled when OutputPath already ends in one. A picture found by a walk of
// sub-folders (nRootLength above 0) keeps its folders under OutputPath:
// <OutputPath>/<TreeFolderOf><base><AppendText>.jpg. The rule is chosen by
// the new name; bOnePic does not change it.
// Returns true and the path; false, and pszOut "" (when nOutSize > 0), for a
// NULL entry or pszOut, an empty source path, or a path longer than
// kMaxOutputPath or than nOutSize - 1, a tree folder TreeFolderOf refuses,
// or, by the batch's rules, an AppendText holding a "/".
bool MakeOutputPath(const PictureEntry *pEntry, bool bOnePic, const AppSettingsRecord &settings,
                    char *pszOut, size_t nOutSize);

// The folders an output keeps under OutputPath: the part of szFileName
// between its first nRootLength bytes and its file name, "2023/june/" for
// "in/2023/june/x.jpg" with nRootLength 3. "" when the entry has a new name,
// no root length, or sits in the top folder itself; a root length that does
// not end at a "/" before the file name counts as none. false, and *pFolder
// "", for a NULL argument or a folder part that could lead out of OutputPath
// (an empty, "." or ".." component), which no walk lists.
bool TreeFolderOf(const PictureEntry *pEntry, std::string *pFolder);

// The sizes a conversion met, 0 where it did not get that far.
struct ConvertMeasures {
    int32_t nSourceWidth = 0;  // the decoded source, once it was read
    int32_t nSourceHeight = 0;
    int32_t nNewWidth = 0;     // the written picture, once it was saved
    int32_t nNewHeight = 0;
};

// How one conversion ended: the step reached, why the image library says it
// failed there, and the sizes met.
struct ConvertOutcome {
    ConvertStep nStep = CONVERT_OK;
    // The reason of a failed step (LibraryError.h): the library's code and
    // text for the call that failed, or the system's reason (a code that
    // fits it, strerror's text, no source) for a folder that could not be
    // made or opened. {0, "", ""} after success, for the checks made before
    // any file is read, and where the library gives no reason.
    LibraryFailure failure;
    ConvertMeasures measures;
    // The quality the file was written at (lower than the plan's under a
    // size limit); 0 when nothing was written.
    int32_t nQualityWritten = 0;

    bool Converted() const { return nStep == CONVERT_OK; }
};

// Carries out plan (ConversionPlan.h) for pEntry, writing pszOutput (at
// most kMaxOutputPath characters): a batch run's planned name (OutputPlan.h),
// MakeOutputPath's, or any other place, such as a file in a private
// temporary folder for a preview. A batch picture listed from a tree keeps
// its folders under the plan's output directory: when pszOutput lies in
// the folder the tree gives there, that folder is made as needed and held
// open from the output directory down (OutputFolder.h; CONVERT_FOLDER when
// one may not be made or written through); any other name's folder must
// exist and is opened once by its path.
//
// Refused before any file is read: no entry or an empty source path
// (CONVERT_NO_ENTRY), a box of 0 or less on a side (CONVERT_NO_SIZE: a
// negative size would leave the picture at its old size, yet report it
// converted), pszOutput NULL, "" or too long (CONVERT_PATH_TOO_LONG). Then,
// in the plan's order: create an image object, load (CONVERT_LOAD), turn
// upright first (CONVERT_ORIENT), cut the single picture to its region (a
// region reaching past the picture is cut to it; CONVERT_CROP when none of
// it lies on the picture), fit and stretch (CONVERT_RESIZE), turn upright
// after (CONVERT_ORIENT), copy the kept metadata (a source with none, or
// whose format keeps none, is no failure), save (replacing a file of that
// name: a symbolic link there is replaced itself, never the file it names;
// any other name that is not a regular file fails with CONVERT_NOT_REGULAR;
// CONVERT_TOO_LARGE when no quality fits the size limit and nothing is
// written; CONVERT_WRITE otherwise). Every image object is destroyed before
// it returns.
//
// A plan that stores without loss (bLossless) has no box to check and no
// pixel step: the source's size is read (CONVERT_LOAD), then the library
// writes the new file straight from the source, the same way into the same
// folders (CONVERT_LOSSLESS when it has no lossless way from that picture
// to the format, CONVERT_LOAD when the source cannot be read,
// CONVERT_NOT_REGULAR or CONVERT_WRITE for the target as above).
//
// Within the memory a batch run reserved for the picture, when there is
// such a run (RunWithinReservation, PictureCost.h). Reads the plan and the
// binding only: safe on several threads at once for different entries and
// output paths.
ConvertOutcome ConvertWithPlan(const PictureEntry *pEntry, const ConversionPlan &plan, const char *pszOutput);

// ConvertWithPlan with the plan of settings (PlanConversion) and
// MakeOutputPath's path (CONVERT_PATH_TOO_LONG when there is none).
// Returns true when the file was written. pStep (may be NULL) receives
// CONVERT_OK or the step that failed; pMeasures (may be NULL) the sizes met;
// pFailure (may be NULL) the failed step's reason (ConvertOutcome::failure).
bool ConvertPictureWith(const PictureEntry *pEntry, bool bOnePic,
                        const AppSettingsRecord &settings, ConvertStep *pStep = nullptr,
                        ConvertMeasures *pMeasures = nullptr, LibraryFailure *pFailure = nullptr);

// ConvertPictureWith, saving to pszOutput in place of MakeOutputPath's path.
bool ConvertPictureTo(const PictureEntry *pEntry, bool bOnePic, const AppSettingsRecord &settings,
                      const char *pszOutput, ConvertStep *pStep = nullptr,
                      ConvertMeasures *pMeasures = nullptr, LibraryFailure *pFailure = nullptr);

// ConvertPictureWith on AppSettings.
bool ConvertPicture(const PictureEntry *pEntry, bool bOnePic, ConvertStep *pStep = nullptr,
                    LibraryFailure *pFailure = nullptr);

#endif
