// How dark a check box's tick comes out on the screen.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

// The darkest grey level inside the check box's indicator, as the window shows it.
inline int darkestInIndicator(QWidget *top, QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage image = top->grab().toImage();
    const QRect area(box->mapTo(top, indicator.topLeft()), indicator.size());
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}
