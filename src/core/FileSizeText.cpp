/*
 * Turns size texts into byte counts and back, with 1024-based units. The reader takes leading
 * digits and at most one unit letter; the writers try the largest unit first and use it only when
 * it divides exactly, so the number stays exact.
 */
#include "FileSizeText.h"

#include <cstdio>
#include <cstdlib>

bool ReadFileSize(const std::string &text, int32_t *pBytes)
{
    size_t nDigits = 0;
    while (nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9')
        ++nDigits;
    // Ten digits already pass 2^31 - 1 with any unit but bytes.
    if (nDigits == 0 || nDigits > 10 || text.size() > nDigits + 1)
        return false;
    long long nUnit = 1;
    if (text.size() == nDigits + 1) {
        const char cUnit = text[nDigits];
        if (cUnit == 'K' || cUnit == 'k')
            nUnit = 1024;
        else if (cUnit == 'M' || cUnit == 'm')
            nUnit = 1024 * 1024;
        else
            return false;
    }
    // Ten digits times 1024 * 1024 stay near 10^16, well inside long long, so the limit can be
    // tested after multiplying: "2047M" passes, "2048M" is 2^31 and fails.
    const long long nBytes = std::strtoll(text.substr(0, nDigits).c_str(), nullptr, 10) * nUnit;
    if (nBytes > INT32_MAX)
        return false;
    // A null pBytes makes this a pure check of the text.
    if (pBytes)
        *pBytes = static_cast<int32_t>(nBytes);
    return true;
}

std::string FileSizeText(int32_t nBytes)
{
    if (nBytes <= 0)
        return "0";
    if (nBytes % (1024 * 1024) == 0)
        return std::to_string(nBytes / (1024 * 1024)) + "M";
    if (nBytes % 1024 == 0)
        return std::to_string(nBytes / 1024) + "K";
    return std::to_string(nBytes);
}

std::string MemorySizeText(unsigned long long nBytes)
{
    const unsigned long long kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (nBytes == 0)
        return "0";
    if (nBytes % kGiB == 0)
        return std::to_string(nBytes / kGiB) + "G";
    if (nBytes % kMiB == 0)
        return std::to_string(nBytes / kMiB) + "M";
    // Only sizes that are not whole MiB get here, so the rounded part never repeats an exact one:
    // 1573888 gives "1537K, about 1.5 MiB".
    std::string text = nBytes % kKiB == 0 ? std::to_string(nBytes / kKiB) + "K" : std::to_string(nBytes);
    char about[48];
    if (nBytes >= kGiB)
        std::snprintf(about, sizeof about, ", about %.1f GiB", static_cast<double>(nBytes) / kGiB);
    else if (nBytes >= kMiB)
        std::snprintf(about, sizeof about, ", about %.1f MiB", static_cast<double>(nBytes) / kMiB);
    else
        about[0] = '\0';
    return text + about;
}
