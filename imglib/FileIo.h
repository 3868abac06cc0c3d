// File access shared by the handlers: opening regular files for reading,
// reading a whole file, and writing a file so that it appears whole or not
// at all.
#ifndef RASTREL_FILEIO_H
#define RASTREL_FILEIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "AtomicFile.h"

namespace kit {

// Opens path for reading in binary mode, refusing anything but a regular
// file (a directory opens under Linux, then fails every read; a FIFO
// would block). Null on failure, with the reason noted (LastError.h).
FILE *OpenRegularFile(const char *path);

// Size of the regular file at path in bytes; false when it cannot be opened
// or is not a regular file (the reason noted).
bool RegularFileSize(const char *path, uint64_t *pSize);

class FileBuffer {
public:
    FileBuffer() = default;
    ~FileBuffer() { std::free(m_pData); }
    FileBuffer(const FileBuffer &) = delete;
    FileBuffer &operator=(const FileBuffer &) = delete;
    const uint8_t *Data() const { return m_pData; }
    size_t Size() const { return m_Size; }

private:
    friend bool ReadWholeFile(const char *path, FileBuffer *pOut);
    uint8_t *m_pData = nullptr;
    size_t m_Size = 0;
};

// Reads the whole file; false when it cannot be opened or read, is not a
// regular file, or is larger than any picture the library accepts (the
// reason noted).
bool ReadWholeFile(const char *path, FileBuffer *pOut);

// Where a save writes: name in the folder dirFd (an open folder, or
// AT_FDCWD). name may hold folders, looked up once as a path is; the
// exported saves by path pass the whole path with AT_FDCWD, the save into a
// folder a caller holds (Rastrel_SaveImageObjectAt) a bare name. The format
// follows name's extension.
struct SaveTarget {
    int dirFd;
    const char *name;
};

// A save target for a path.
SaveTarget PathTarget(const char *path);

// The target of a save into a folder a caller holds (the exports ending in
// At): name must be a bare name ("/" nowhere in it) and dirfd an open
// descriptor or AT_FDCWD. false, with the bad argument noted, otherwise.
bool BareNameTarget(int dirFd, const char *name, SaveTarget *pOut);

// Writes the new contents of a target file and puts them in its place
// only when everything was written and closed without error (AtomicFile.h:
// a replaced file keeps its mode and owner, a symbolic link at the target
// is replaced itself, and a directory, device, FIFO or socket is refused).
// On any failure, or when Commit is never called, the new file is removed
// and an old file at the target stays as it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the new file for target, opening its folder once (AtomicFile).
    bool Open(const SaveTarget &target);
    // The new file as a stream, open for reading and writing; null before
    // Open. A write that fails notes the system's reason (ENOSPC, EFBIG,
    // ...) at once, before the codec that called it gives its own words.
    FILE *Stream() const { return m_pFile; }
    // Flushes, closes and puts the file in place; false when any write
    // failed (the target is then untouched).
    bool Commit();

private:
    void Discard();
    bool Fail();

    FILE *m_pFile = nullptr;
    AtomicFile m_file;
    // Where the file goes, to tell what lies there when it is refused.
    int m_targetDir = -1;
    std::string m_targetName;
};

// Reports a save's failure to the caller of an export through errno: the
// system's reason the save's file gave (LastSystemError of LastError.h,
// kNotRegularFile for a target that is not a regular file) when there is
// one, and never kNotRegularFile for another reason. Made before anything
// else in the export, so errno is set after every other object is gone:
//     SaveErrorReport report;
//     ... return report.Result(image.Save(path, quality));
class SaveErrorReport {
public:
    SaveErrorReport() = default;
    ~SaveErrorReport();
    SaveErrorReport(const SaveErrorReport &) = delete;
    SaveErrorReport &operator=(const SaveErrorReport &) = delete;
    int32_t Result(bool saved) {
        m_bFailed = !saved;
        return saved ? 1 : 0;
    }

private:
    bool m_bFailed = true;
};

}  // namespace kit

#endif
