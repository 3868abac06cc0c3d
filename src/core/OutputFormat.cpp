/*
 * Maps an output format to its texts and back, and works out what the loaded image library can do
 * with it. The rows come from the same macro list as the enum, so a format's value is its row
 * index. The write and lossless tests read the bits OutputFormatAbilities gathers, and NamesOf
 * runs such a test over the rows to build a list of choices.
 */
#include "OutputFormat.h"

#include "ImageLibrary.h"

#include <vector>

namespace {

struct FormatRow {
    const char *pszName;
    const char *pszExtension;
    const char *pszCaption;
};

const FormatRow kFormats[] = {
#define PELORIN_OUTPUT_FORMAT_ROW(id, name, extension, caption) {name, extension, caption},
    PELORIN_OUTPUT_FORMATS(PELORIN_OUTPUT_FORMAT_ROW)
#undef PELORIN_OUTPUT_FORMAT_ROW
};
static_assert(sizeof kFormats / sizeof kFormats[0] == kOutputFormatCount, "one row a format");

// The enum can hold any int32_t, so the index is checked first: with four rows, 4 or -1 gives row
// 0.
const FormatRow &RowOf(OutputFormat nFormat)
{
    const int nIndex = static_cast<int>(nFormat);
    return kFormats[nIndex >= 0 && nIndex < kOutputFormatCount ? nIndex : 0];
}

// The names of the formats that pass, as a choice is offered: "a, b or c".
std::string NamesOf(bool (*passes)(OutputFormat))
{
    std::vector<const char *> names;
    for (int i = 0; i < kOutputFormatCount; ++i) {
        if (passes(static_cast<OutputFormat>(i)))
            names.push_back(kFormats[i].pszName);
    }
    std::string text;
    // Testing i == 0 first keeps a single name bare; two names give "a or b", three "a, b or c".
    for (size_t i = 0; i < names.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

} // namespace

const char *OutputFormatName(OutputFormat nFormat)
{
    return RowOf(nFormat).pszName;
}

const char *OutputFormatExtension(OutputFormat nFormat)
{
    return RowOf(nFormat).pszExtension;
}

const char *OutputFormatCaption(OutputFormat nFormat)
{
    return RowOf(nFormat).pszCaption;
}

std::string OutputFormatChoices()
{
    return NamesOf([](OutputFormat) { return true; });
}

bool OutputFormatOfName(std::string_view name, OutputFormat *pFormat)
{
    for (int i = 0; i < kOutputFormatCount; ++i) {
        if (name == kFormats[i].pszName) {
            // With a null pFormat the call only tests the name.
            if (pFormat)
                *pFormat = static_cast<OutputFormat>(i);
            return true;
        }
    }
    return false;
}

int32_t OutputFormatAbilities(OutputFormat nFormat)
{
    if (!IsImageLibraryLoaded())
        return 0;
    if (ImageLibrary::Has(ImageLibrary::Entry::FindFormat)) {
        int32_t nIndex = 0;
        int32_t nAbilities = 0;
        // The bits count only when the library finds the extension.
        return ImageLibrary::FindFormat(OutputFormatExtension(nFormat), &nIndex, &nAbilities) ? nAbilities : 0;
    }
    // A library from before the format query: JPEG alone, with what its
    // exports show.
    if (nFormat != OutputFormat::Jpeg)
        return 0;
    int32_t nAbilities = RASTREL_FORMAT_READS | RASTREL_FORMAT_WRITES;
    if (CanSaveImageWithChoices())
        nAbilities |= RASTREL_FORMAT_SAVE_CHOICES;
    if (ImageLibrary::Has(ImageLibrary::Entry::CopyImageMetadata))
        nAbilities |= RASTREL_FORMAT_KEEPS_ICC | RASTREL_FORMAT_KEEPS_EXIF | RASTREL_FORMAT_KEEPS_XMP;
    return nAbilities;
}

bool CanWriteFormat(OutputFormat nFormat)
{
    return (OutputFormatAbilities(nFormat) & RASTREL_FORMAT_WRITES) != 0;
}

bool CanWriteLosslessly(OutputFormat nFormat)
{
    // Both are needed, the export and the format's bit; the fallback above never sets that bit.
    return ImageLibrary::Has(ImageLibrary::Entry::TranscodeLossless) &&
           (OutputFormatAbilities(nFormat) & RASTREL_FORMAT_LOSSLESS) != 0;
}

std::string LosslessFormatNames()
{
    return NamesOf(CanWriteLosslessly);
}
