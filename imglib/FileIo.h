// File access shared by the handlers: opening regular files for reading,
// reading a whole file, and writing a file so that it appears whole or not
// at all.
#ifndef RASTREL_FILEIO_H
#define RASTREL_FILEIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kit {

// Opens path for reading in binary mode, refusing anything but a regular
// file (a directory opens under Linux, then fails every read; a FIFO
// would block). Null on failure.
FILE *OpenRegularFile(const char *path);

// Size of the regular file at path in bytes; false when it cannot be opened
// or is not a regular file.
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
// regular file, or is larger than any picture the library accepts.
bool ReadWholeFile(const char *path, FileBuffer *pOut);

// Writes to a temporary file beside the target and renames it over the
// target only when everything was written and closed without error. On any
// failure, or when Commit is never called, the temporary file is removed
// and an old file at the target stays as it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the temporary file (mode 0666 less the umask) for target.
    bool Open(const char *target);
    // The temporary file as a stream; null before Open.
    FILE *Stream() const { return m_pFile; }
    // Flushes, closes and renames over the target; false when any write
    // failed (the target is then untouched).
    bool Commit();

private:
    void Discard();

    FILE *m_pFile = nullptr;
    std::string m_TempPath;
    std::string m_TargetPath;
};

}  // namespace kit

#endif
