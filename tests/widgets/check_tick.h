// What a check box shows on screen: how dark its tick and how light its text
// are, read from the box drawn by the application's style and style sheet.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

struct CheckBoxLook {
    int darkestInIndicator = 255; // grey level of the darkest pixel in the box's square
    int lightestText = 0;         // grey level of the lightest pixel right of the square
};

inline CheckBoxLook checkBoxLook(QCheckBox *box)
{
    const QImage image = box->grab().toImage();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    CheckBoxLook look;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (indicator.adjusted(2, 2, -2, -2).contains(x, y))
                look.darkestInIndicator = std::min(look.darkestInIndicator, grey);
            else if (x > indicator.right() + 2)
                look.lightestText = std::max(look.lightestText, grey);
        }
    }
    return look;
}
