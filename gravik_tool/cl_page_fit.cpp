#include "gravik_tool/cl_page_fit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QBoxLayout>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace pagefit {

namespace {

// What a layout or widget was built with, kept on the object itself.
const char kBaseSpacing[] = "pagefitBaseSpacing";
const char kBaseSheet[] = "pagefitBaseSheet";
const char kBasePx[] = "pagefitBasePx";

int verticalSpacingOf(QLayout *layout)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout))
        return grid->verticalSpacing();
    if (auto *box = qobject_cast<QBoxLayout *>(layout))
        return box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop
                   ? box->spacing()
                   : -1;
    return -1;
}

void setVerticalSpacing(QLayout *layout, int spacing)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout))
        grid->setVerticalSpacing(spacing);
    else if (auto *box = qobject_cast<QBoxLayout *>(layout))
        box->setSpacing(spacing);
}

// The layouts of the page whose rows stand one above the other, with their
// spacing as built.
QList<QLayout *> verticalLayouts(QWidget *page)
{
    QList<QLayout *> layouts;
    QList<QLayout *> todo{page->layout()};
    while (!todo.isEmpty()) {
        QLayout *layout = todo.takeFirst();
        if (!layout)
            continue;
        if (!layout->property(kBaseSpacing).isValid())
            layout->setProperty(kBaseSpacing, verticalSpacingOf(layout));
        if (layout->property(kBaseSpacing).toInt() >= 0)
            layouts.append(layout);
        for (int i = 0; i < layout->count(); ++i)
            todo.append(layout->itemAt(i)->layout());
    }
    return layouts;
}

// The pixel size a widget's text has now.
int pixelSizeOf(QWidget *widget)
{
    widget->ensurePolished();
    const int px = widget->font().pixelSize();
    return px > 0 ? px : QFontInfo(widget->font()).pixelSize();
}

bool isTextWidget(QWidget *widget)
{
    return qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget);
}

bool isFixedSize(QWidget *widget)
{
    return widget->minimumSize() == widget->maximumSize();
}

void rememberFont(QWidget *widget)
{
    if (widget->property(kBaseSheet).isValid())
        return;
    widget->setProperty(kBaseSheet, widget->styleSheet());
    widget->setProperty(kBasePx, pixelSizeOf(widget));
}

// Gives the widget's text the pixel size px, over whatever style sheet sets it.
void setFontPx(QWidget *widget, int px)
{
    rememberFont(widget);
    const QString base = widget->property(kBaseSheet).toString();
    widget->setStyleSheet(base + QStringLiteral("\n%1{font-size: %2px;}")
                                     .arg(QString::fromLatin1(widget->metaObject()->className()))
                                     .arg(px));
}

void restore(QWidget *page, const QList<QLayout *> &layouts)
{
    for (QLayout *layout : layouts) {
        const int base = layout->property(kBaseSpacing).toInt();
        if (verticalSpacingOf(layout) != base)
            setVerticalSpacing(layout, base);
    }
    const QList<QWidget *> widgets = page->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QVariant sheet = widget->property(kBaseSheet);
        if (sheet.isValid() && widget->styleSheet() != sheet.toString())
            widget->setStyleSheet(sheet.toString());
    }
}

// Drops what the layout and the layouts inside it keep of their sizes, inner ones first.
void invalidateTree(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            invalidateTree(inner);
    }
    layout->invalidate();
}

// Whether the layout can give every item at least its minimum in the page.
bool fits(QWidget *page)
{
    QLayout *layout = page->layout();
    invalidateTree(layout);
    const QSize need = layout->minimumSize();
    return need.width() <= page->width() && need.height() <= page->height();
}

// A fixed-size control whose text does not fit it: the largest font that holds it.
void fitFixedControl(QWidget *widget)
{
    const auto holds = [widget] {
        const QSize hint = widget->sizeHint();
        return hint.width() <= widget->width() && hint.height() <= widget->height();
    };
    if (holds())
        return;
    rememberFont(widget);
    for (int px = widget->property(kBasePx).toInt() - 1; px >= kMinFontPx; --px) {
        setFontPx(widget, px);
        if (holds())
            return;
    }
}

} // namespace

void fitPage(QWidget *page)
{
    if (!page || !page->layout() || page->width() <= 0 || page->height() <= 0)
        return;
    const QList<QLayout *> layouts = verticalLayouts(page);
    restore(page, layouts);

    QList<QWidget *> texts;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(page))
            continue;
        // A list of fixed size shows its current entry as a button does its text.
        const bool fixedList = qobject_cast<QComboBox *>(widget) && isFixedSize(widget);
        if (!isTextWidget(widget) && !fixedList)
            continue;
        if (isFixedSize(widget))
            fitFixedControl(widget);
        else
            texts.append(widget);
    }
    if (fits(page))
        return;

    int widest = 0;
    for (QLayout *layout : layouts)
        widest = std::max(widest, layout->property(kBaseSpacing).toInt());
    for (int spacing = widest - 1; spacing >= kMinSpacing; --spacing) {
        for (QLayout *layout : layouts) {
            setVerticalSpacing(layout, std::min(spacing, layout->property(kBaseSpacing).toInt()));
        }
        if (fits(page))
            return;
    }

    for (QWidget *widget : qAsConst(texts))
        rememberFont(widget);
    for (int less = 1;; ++less) {
        bool shrunk = false;
        for (QWidget *widget : qAsConst(texts)) {
            const int px = widget->property(kBasePx).toInt() - less;
            if (px >= kMinFontPx) {
                setFontPx(widget, px);
                shrunk = true;
            }
        }
        if (!shrunk || fits(page))
            return;
    }
}

} // namespace pagefit
