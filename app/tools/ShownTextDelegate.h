#pragma once
// Draws a cell's text from FindResultsModel::ShownTextRole where the model
// gives it: a column shown on screen whose text a screen reader is not told
// (a reader reads a row's cells by their display text).
#include <QStyledItemDelegate>

class ShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
