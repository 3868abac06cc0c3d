// The pieces of the picture list that both pages of the main window and the
// options dialog share: the texts of the dialogs that add pictures, and the
// row of the list view the user sees highlighted.
#ifndef PELORIN_PICTURELISTUI_H
#define PELORIN_PICTURELISTUI_H

#include <QString>
#include <QtGlobal>

class QAbstractItemView;

// The open-file dialog's filter for pictures, translated in the context of
// TfmMain.
inline constexpr char kPictureFilter[] = QT_TRANSLATE_NOOP("TfmMain", "Picture Files (*.jpg)");
// The filters of a library without the format query, as PictureFilters
// gives them for the six formats every library reads. Translated in the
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
// The open-file dialog's filters for "&Add Pictures" and the single
// picture's "&Browse", parted by ";;": kPictureFilter first, then every
// format the image library reads (its format query, in its order), then
// every file; kPictureFilters, translated, for a library without the query.
QString PictureFilters();

// The folder browser's title when a folder of pictures is chosen,
// translated in the context of TfmMain.
inline constexpr char kFolderTitle[] = QT_TRANSLATE_NOOP("TfmMain", "Add Picture Directory");

// The list's current row when it is also selected, else -1: the row the
// user sees highlighted.
int highlightedRow(const QAbstractItemView *list);

#endif
