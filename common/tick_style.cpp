/*
 * Wraps the normal style and changes only how a check box indicator is painted, by handing the
 * base style an altered copy of the option; other elements pass through untouched.
 */
#include "common/tick_style.h"

#include <QCheckBox>
#include <QProxyStyle>
#include <QStyleOptionButton>

namespace {

class TickStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element != PE_IndicatorCheckBox || !button) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The option is const and belongs to the caller, so the palette is changed on a copy.
        QStyleOptionButton dark(*button);
        dark.palette.setColor(QPalette::Active, QPalette::Text, QColor(0x32, 0x32, 0x32));
        dark.palette.setColor(QPalette::Inactive, QPalette::Text, QColor(0x32, 0x32, 0x32));
        dark.palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x78, 0x78, 0x78));
        QProxyStyle::drawPrimitive(element, &dark, painter, widget);
    }
};

} // namespace

void keepTickVisible(QCheckBox *box)
{
    auto *style = new TickStyle;
    // setStyle() does not take ownership; the parent link deletes the style with its box.
    style->setParent(box);
    box->setStyle(style);
}
