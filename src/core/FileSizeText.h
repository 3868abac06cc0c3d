// FileSizeText - a file size as the user types it: whole bytes, or whole
// KiB or MiB with a K or M after the number ("40K", "2M"), either case.
#ifndef PELORIN_FILESIZETEXT_H
#define PELORIN_FILESIZETEXT_H

#include <stdint.h>

#include <string>

// true and *pBytes for digits with at most one K or M after them, of at
// most 2^31 - 1 bytes; false (and *pBytes untouched) for anything else,
// among it an empty text, a sign, blanks or another unit.
bool ReadFileSize(const std::string &text, int32_t *pBytes);

// The text ReadFileSize reads back as nBytes, with the largest unit that
// divides it ("40K" for 40960, "1000" for 1000); "0" for 0 or less.
std::string FileSizeText(int32_t nBytes);

// A memory size as pelorin-batch's --memory takes it: with the largest of
// G, M and K (1024-based) that divides it ("2G", "1536M", "1000"), then,
// when that is not whole GiB or MiB, about how much in GiB or MiB
// ("6143316K, about 5.9 GiB"); "0" for 0.
std::string MemorySizeText(unsigned long long nBytes);

#endif
