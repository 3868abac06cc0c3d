/*
 * Finds the highlighted row of a list view and builds the filter text for open-file dialogs from
 * the formats the image library reports. The two functions are independent and keep no state.
 */
#include "PictureListUi.h"

#include "ImageLibrary.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QStringList>

int highlightedRow(const QAbstractItemView *list)
{
    const QModelIndex current = list->currentIndex();
    // Current and selected are separate in Qt: a Ctrl+click that deselects a row leaves it
    // current, and then no row counts as highlighted.
    if (!current.isValid() || !list->selectionModel()->isRowSelected(current.row(), current.parent()))
        return -1;
    return current.row();
}

QString PictureFilters()
{
    const int32_t nFormats = ImageLibrary::GetFormatCount();
    if (!ImageLibrary::Has(ImageLibrary::Entry::GetFormatInfo) || nFormats <= 0)
        return QCoreApplication::translate("TfmMain", kPictureFilters);
    QStringList all;
    QStringList each;
    for (int32_t i = 0; i < nFormats; ++i) {
        int32_t nAbilities = 0;
        char szName[RASTREL_FORMAT_TEXT_MAX] = "";
        char szExtensions[RASTREL_FORMAT_TEXT_MAX] = "";
        // A format is left out when its query fails or when the library cannot read it.
        if (!ImageLibrary::GetFormatInfo(i, &nAbilities, szName, sizeof szName, szExtensions, sizeof szExtensions,
                                         nullptr, 0) ||
            !(nAbilities & RASTREL_FORMAT_READS))
            continue;
        QStringList patterns;
        // Extensions come parted by spaces: "tif tiff" becomes "*.tif *.tiff", used both in the
        // format's own filter and in the one for all pictures.
        for (const QString &extension : QString::fromUtf8(szExtensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            patterns << QStringLiteral("*.") + extension;
        all << patterns;
        each << QCoreApplication::translate("TfmMain", "%1 Pictures (%2)").arg(QString::fromUtf8(szName), patterns.join(QLatin1Char(' ')));
    }
    QStringList filters{QCoreApplication::translate("TfmMain", kPictureFilter),
                        QCoreApplication::translate("TfmMain", "All Pictures (%1)").arg(all.join(QLatin1Char(' ')))};
    filters << each << QCoreApplication::translate("TfmMain", "All files (*)");
    return filters.join(QStringLiteral(";;"));
}
