#include "PictureListUi.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

int highlightedRow(const QAbstractItemView *list)
{
    const QModelIndex current = list->currentIndex();
    if (!current.isValid() || !list->selectionModel()->isRowSelected(current.row(), current.parent()))
        return -1;
    return current.row();
}
