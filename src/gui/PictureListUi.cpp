#include "PictureListUi.h"

#include <QTreeWidget>
#include <QVariant>

void setEntryOf(QTreeWidgetItem *item, PictureEntry *pEntry)
{
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(pEntry)));
}

PictureEntry *entryOf(const QTreeWidgetItem *item)
{
    return item ? reinterpret_cast<PictureEntry *>(item->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

QTreeWidgetItem *highlightedRow(const QTreeWidget *list)
{
    QTreeWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item : nullptr;
}
