/*
 * Lays out one row of widgets from the NavigationButtons table and reports each click as a
 * position in that table. Separators take a slot in m_buttons too, so position i stays at list
 * index i - 1, where button() looks for it.
 */
#include "NavigationButtonBar.h"

#include "NavigationButtons.h"
#include "VellButton.h"

#include <QFrame>
#include <QHBoxLayout>

NavigationButtonBar::NavigationButtonBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NavigationButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    for (int i = 1; i <= NavigationButtons::Count; ++i) {
        const NavigationButtons::Button &b = NavigationButtons::at(i);
        if (b.separator()) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedWidth(8);
            row->addWidget(line);
            m_buttons.append(nullptr);
            continue;
        }
        auto *button = new VellButton(this);
        button->setObjectName(QStringLiteral("NavigationButton%1").arg(i));
        const QString tip = QString::fromUtf8(b.toolTip);
        button->setToolTipText(tip);
        button->setAccessibleName(tip);
        button->setPicture(NavigationButtons::Picture(i, 20));
        button->setOnHover(5);
        button->setFixedSize(28, 28);
        // i is captured by value, so each button keeps its own position after the loop moves on.
        connect(button, &VellButton::Click, this, [this, i] { emit ButtonClick(i); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    // Takes the spare width, so the buttons stay packed at the left.
    row->addStretch(1);
}

VellButton *NavigationButtonBar::button(int index) const
{
    return index >= 1 && index <= m_buttons.size() ? m_buttons.at(index - 1) : nullptr;
}
