/*
 * Lets the base class fill the option, then puts the model's shown text over it.
 */
#include "ShownTextDelegate.h"

#include "FindResultsModel.h"

void ShownTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant shown = index.data(FindResultsModel::ShownTextRole);
    if (!shown.isValid())
        return;
    option->text = shown.toString();
    // The base class sets this flag only for a valid display text; without it the style draws no
    // text.
    option->features |= QStyleOptionViewItem::HasDisplay;
}
