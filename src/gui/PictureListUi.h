// The pieces of the picture list that both pages of the main window and the
// options dialog share: the texts of the dialogs that add pictures, and the
// link from a row of the list view to the PictureEntry it shows.
#ifndef PELORIN_PICTURELISTUI_H
#define PELORIN_PICTURELISTUI_H

#include <QtGlobal>

#include "PictureEntry.h"

class QTreeWidget;
class QTreeWidgetItem;

// The open-file dialog's filter for pictures, translated in the context of
// TfmMain.
inline constexpr char kPictureFilter[] = QT_TRANSLATE_NOOP("TfmMain", "Picture Files (*.jpg)");
// The filters of "&Add Pictures", parted by ";;": the one above first, then
// every format the image library reads, then every file. Translated in the
// context of TfmMain.
inline constexpr char kPictureFilters[] = QT_TRANSLATE_NOOP(
    "TfmMain",
    "Picture Files (*.jpg);;"
    "All Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.tga *.tif *.tiff);;"
    "JPEG Pictures (*.jpg *.jpeg);;"
    "PNG Pictures (*.png);;"
    "GIF Pictures (*.gif);;"
    "BMP Pictures (*.bmp);;"
    "TGA Pictures (*.tga);;"
    "TIFF Pictures (*.tif *.tiff);;"
    "All files (*)");
// The folder browser's title when a folder of pictures is chosen,
// translated in the context of TfmMain.
inline constexpr char kFolderTitle[] = QT_TRANSLATE_NOOP("TfmMain", "Add Picture Directory");

// Makes item show pEntry (not owned: the list manager owns it).
void setEntryOf(QTreeWidgetItem *item, PictureEntry *pEntry);

// The entry item shows; NULL for a NULL item.
PictureEntry *entryOf(const QTreeWidgetItem *item);

// The list's current row when it is also selected, else NULL: the row the
// user sees highlighted.
QTreeWidgetItem *highlightedRow(const QTreeWidget *list);

#endif
