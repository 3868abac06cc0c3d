// IniFile.h - the private profile functions over "name=value" files.
//
// Sections ("[Options]") and keys are found without regard to the case of
// ASCII letters, with blanks around them ignored; the first section of a
// name that holds the key wins. Lines starting with ";" are comments. Lines
// may end in "\n", "\r\n" or "\r"; NUL bytes and lines of any length are
// read without harm.
//
// A write rewrites the whole file: every line but the keys' stays byte for
// byte, and the new text replaces the file through AtomicFile (a new file
// in the same folder, renamed over the old one; mode and owner kept). A
// crash or a full disk therefore never leaves half a file; a file that
// cannot be written stays as it was.
//
// Values are kept exactly: a value with blanks at either end, or one that
// starts and ends with the same quote mark, is written inside double quotes,
// and the read takes one pair of matching quotes off. A value or key holding
// a line break cannot be stored and is refused.
#ifndef PELORIN_INIFILE_H
#define PELORIN_INIFILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

// Files larger than this are not read (reads give the defaults, writes fail):
// a settings file never comes near it.
constexpr size_t kIniMaxFileSize = 16u << 20;

// The integer under key in section of pszFileName.
//   A missing file, section or key, or an empty value, gives nDefault.
//   Otherwise the value's leading decimal digits with an optional sign; a
//   value that does not start with digits gives 0. Digits past the range of
//   a 32-bit signed integer saturate at INT32_MIN or INT32_MAX.
//   NULL section, key or file name gives nDefault.
// The result is the integer's 32 bits, as the Windows function returns them.
uint32_t GetPrivateProfileIntA(const char *pszSection, const char *pszKey, int32_t nDefault,
                               const char *pszFileName);

// Copies the text under key in section into pszReturned (nSize bytes), cut to
// nSize - 1 and zero-terminated; when the file, section or key is missing,
// copies pszDefault instead (NULL means ""). A key present with an empty
// value gives "". Returns the number of bytes copied, without the zero; 0
// and nothing written when pszReturned is NULL or nSize is 0. NULL section,
// key or file name copies the default. A value holding a NUL byte ends there.
uint32_t GetPrivateProfileStringA(const char *pszSection, const char *pszKey,
                                  const char *pszDefault, char *pszReturned, uint32_t nSize,
                                  const char *pszFileName);

// Sets key in section to pszValue, rewriting pszFileName as described above.
//   The first line holding the key is replaced; a missing key is added after
//   the section's last key; a missing section is appended at the end, and a
//   missing file is created.
//   pszValue NULL deletes the key's lines from the section; pszKey NULL
//   deletes the whole section (header and lines up to the next section).
// Returns true when the file holds the new state. Returns false, and leaves
// the file as it was, when section or file name is NULL, the section or key
// is not a storable name (empty, a line break, "]" in a section, "=" in a
// key, a key starting with ";" or "["), the value holds a line break, the
// file exists but cannot be read or is not writable, or the temporary file
// cannot be written, flushed or renamed. A symbolic link is followed: the
// file it names is replaced.
bool WritePrivateProfileStringA(const char *pszSection, const char *pszKey, const char *pszValue,
                                const char *pszFileName);

// One key's change for IniWriteValues: the arguments of
// WritePrivateProfileStringA.
struct IniEdit {
    const char *pszSection;
    const char *pszKey;
    const char *pszValue;
};

// Applies the nEdits edits in order to the file's text, as that many
// WritePrivateProfileStringA calls would, and replaces the file once: the
// same bytes as those calls, all or nothing. An edit that cannot be stored
// (see above) is left out and the others still apply; true when every edit
// applied and the file holds the result. false, and the file as it was,
// when the file cannot be read or written (as above) or its name is NULL.
bool IniWriteValues(const char *pszFileName, const IniEdit *pEdits, size_t nEdits);

// ---- the file's text as a buffer (no file access; the fuzzer calls these) ----

// Looks up key in section of the text. true and the value (blanks and one
// pair of quotes taken off) in *pValue when found; false when not. pValue
// may be NULL to test for the key only.
bool IniFindValue(std::string_view text, std::string_view section, std::string_view key,
                  std::string *pValue);

// The text with key of section set to pszValue (NULL deletes the key; pszKey
// NULL deletes the section), as WritePrivateProfileStringA would write it.
// New lines take the text's first line end ("\n" when it has none). false,
// and *pOut untouched, when a name or the value cannot be stored (see
// above); true otherwise.
bool IniSetValue(std::string_view text, const char *pszSection, const char *pszKey,
                 const char *pszValue, std::string *pOut);

// Reads an integer as GetPrivateProfileIntA reads a value's text: blanks
// at either end taken off, nDefault when nothing is left, else as below.
int32_t IniParseInt(std::string_view value, int32_t nDefault);

// The integer that text starts with, read as atoi() reads it: spaces and
// tabs, an optional sign, then decimal digits; reading stops at the first
// other character. No digit reads as 0. Digits past the range of a 32-bit
// signed integer saturate at INT32_MIN or INT32_MAX. *pHasDigits (may be
// NULL) tells whether any digit was read. The settings file's integers and
// the window's number fields both read their text this way.
int32_t ReadLeadingInteger(std::string_view text, bool *pHasDigits = nullptr);

#endif
