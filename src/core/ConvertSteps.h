// ConvertSteps - the steps ConvertWithPlan (ConvertPicture.h) takes on a
// picture's pixels, in the plan's order. Internal to the core.
#ifndef PELORIN_CONVERTSTEPS_H
#define PELORIN_CONVERTSTEPS_H

#include "ConvertPicture.h"
#include "ImageLibrary.h"

// Destroys the object it holds when it goes out of scope, so every way out
// of a conversion leaves no image object behind.
class ImageObject
{
public:
    explicit ImageObject(ImageHandle hImage) : m_hImage(hImage) {}
    ~ImageObject() { Reset(); }
    ImageObject(const ImageObject &) = delete;
    ImageObject &operator=(const ImageObject &) = delete;

    ImageHandle Get() const { return m_hImage; }
    void Reset()
    {
        if (m_hImage)
            ImageLibrary::DestroyImageObject(m_hImage);
        m_hImage = nullptr;
    }
    void Swap(ImageObject &other)
    {
        ImageHandle hImage = m_hImage;
        m_hImage = other.m_hImage;
        other.m_hImage = hImage;
    }

private:
    ImageHandle m_hImage = nullptr;
};

// The conversion of entry by plan once its arguments were checked: load,
// turn, cut, fit and stretch, keep, save, as ConvertWithPlan tells. Fills
// outcome's measures, quality and, for a step that fails, its reason, and
// returns the step reached (CONVERT_OK when the file was written).
ConvertStep ConvertPixels(const PictureEntry &entry, const ConversionPlan &plan, const char *pszOutput,
                          ConvertOutcome &outcome);

#endif
