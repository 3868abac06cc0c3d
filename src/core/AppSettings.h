// AppSettings - the user's options, one process-wide instance, and the
// settings file "pelorin.ini" that keeps them from run to run.
//
// Field names are the key names in the file's section "Options";
// RecentCount and RecentFiles are "Count" and "File1".."File10" of the
// section "Recent". LoadSettings fills every field; the program reads and
// writes the fields directly while it runs; SaveSettings writes them back.
#ifndef PELORIN_APPSETTINGS_H
#define PELORIN_APPSETTINGS_H

#include <stdint.h>

#include <string>

#include "OutputFormat.h"

constexpr int kRecentMax = 10;

struct AppSettingsRecord {
    int32_t Width = 0;              // new width of every batch picture
    int32_t Height = 0;             // new height of every batch picture
    int32_t Quality = 0;            // JPEG quality, 0..100
    char OutputPath[256] = {};      // output directory; empty: the source's own
    char AppendText[32] = {};       // appended to each batch picture's base name
    bool OneFullPic = false;        // single picture: the whole picture, not a region
    int32_t OneSelLeft = 0;         // single picture: the region
    int32_t OneSelTop = 0;
    int32_t OneSelWidth = 0;
    int32_t OneSelHeight = 0;
    int32_t OneNewWidth = 0;        // single picture: new size
    int32_t OneNewHeight = 0;
    bool Progressive = false;       // JPEGs written progressive (when the library can)
    int32_t MaxSize = 0;            // largest output file in bytes; 0: no limit
    bool SubFolders = false;        // Add Directory takes the pictures of sub-folders too
    char LastFolder[260] = {};      // where the picture dialogs opened last; empty: none yet
    // How pictures are resized and what they keep; the defaults are the
    // plain conversion's (ResampleNearest, FitExact, the rest off).
    int32_t Resample = 0;           // ResampleNearest or ResampleSmooth
    int32_t Fit = 0;                // FitExact or FitWithin (OutputSize.h)
    bool NoEnlarge = false;         // a side is never made larger than the source's
    bool AutoOrient = false;        // photos turned upright by their EXIF orientation
    bool KeepMetadata = false;      // the colour profile, EXIF and XMP kept in the output
    // How the new files are written; the defaults are today's JPEG files.
    OutputFormat Format = OutputFormat::Jpeg;  // key Format: jpeg, webp, avif or jxl
    bool Lossless = false;          // each picture stored again without loss, not resized
    bool ColourConvert = true;      // a picture's colours turned into sRGB from its profile
                                    // when the new file does not keep the profile
    bool AllPictureTypes = false;   // Add Directory lists every picture type, not only *.jpg
    int32_t RecentCount = 0;        // entries of RecentFiles in use, 0..10
    char RecentFiles[kRecentMax][260] = {};
};

// Values of Resample and Fit. A settings file holding another number reads
// as the first, the plain conversion's.
constexpr int32_t ResampleNearest = 0;
constexpr int32_t ResampleSmooth = 1;
constexpr int32_t FitExact = 0;
constexpr int32_t FitWithin = 1;

// The process-wide settings: zeros and empty texts until LoadSettings.
extern AppSettingsRecord AppSettings;

// Fills AppSettings from the settings file. A missing file, section or key
// gives that key's default (Width 640, Height 480, Quality 80, OutputPath "",
// AppendText "_small", OneFullPic true, region 0, 0, 300, 200, new size
// 640 x 480, Progressive 0, MaxSize 0, SubFolders 0, LastFolder "", Resample 0,
// Fit 0, NoEnlarge 0, AutoOrient 0, KeepMetadata 0, Format jpeg, Lossless 0,
// ColourConvert 1, AllPictureTypes 0, no recent files). Texts longer than
// their buffer are cut to the buffer less one; RecentCount is kept within
// 0..10; a MaxSize below 0 reads as 0; a Resample or Fit other than 1 reads
// as 0; a Format this program does not write reads as jpeg. Never fails.
void LoadSettings();

// The defaults above, without reading any file.
void ResetSettings(AppSettingsRecord *pSettings);

// Reads the settings file at pszPath into *pSettings (as LoadSettings does
// for AppSettings). NULL pSettings does nothing; NULL pszPath gives the
// defaults.
void LoadSettingsFrom(AppSettingsRecord *pSettings, const char *pszPath);

// true when the settings file at pszPath sets key pszKey of "Options"
// (a line for it, even an empty value), so that a value can be told apart
// from the default a missing key gives. false for NULL or a missing file.
bool SettingsFileHasKey(const char *pszPath, const char *pszKey);

// Writes AppSettings to the settings file: every key set as a write of
// that key alone would set it, every other line of the file kept, and the
// file replaced once, so it holds either all the new values or all the old
// ones. Creates the settings folder when the file lives under
// $XDG_CONFIG_HOME. Returns true when every key was written; false when the
// file could not be written (it is then as it was) or a value could not be
// stored (a line break in a text: that key alone keeps its old value).
bool SaveSettings();

// Writes *pSettings to the file at pszPath as SaveSettings does. false for a
// NULL argument.
bool SaveSettingsTo(const AppSettingsRecord *pSettings, const char *pszPath);

// The settings file's path: "pelorin.ini" in the program's directory when
// that directory can be written, else $XDG_CONFIG_HOME/pelorin/pelorin.ini
// (~/.config/pelorin/pelorin.ini when unset, empty or not absolute). A path
// set with SetSettingsFilePath wins over both. "" when neither place can be
// named (no home directory known).
std::string SettingsFilePath();

// The usual place for a program in pszProgramDir (ending in "/"):
// pszProgramDir + "pelorin.ini" when bProgramDirWritable, else the file under
// $XDG_CONFIG_HOME or ~/.config as above. "" when neither can be named (no
// directory given and no home directory known).
std::string SettingsPathFor(const char *pszProgramDir, bool bProgramDirWritable);

// Uses pszPath as the settings file from now on (tests, portable setups);
// NULL or "" goes back to the usual place. The text is copied.
void SetSettingsFilePath(const char *pszPath);

#endif
