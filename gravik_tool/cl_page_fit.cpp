#include "gravik_tool/cl_page_fit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QBoxLayout>
#include <QFontInfo>
#include <QFontMetrics>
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
const char kFullText[] = "pagefitFullText";     // a camera value shortened to fit
const char kShownText[] = "pagefitShownText";   // what was shown in its place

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

// Gives shortened camera values their whole text back, unless the page has
// shown another text in the label meanwhile.
void restoreValues(QWidget *page)
{
    for (QLabel *label : page->findChildren<QLabel *>()) {
        const QVariant shown = label->property(kShownText);
        if (!shown.isValid())
            continue;
        if (label->text() == shown.toString())
            label->setText(label->property(kFullText).toString());
        label->setToolTip(QString());
        label->setProperty(kShownText, QVariant());
        label->setProperty(kFullText, QVariant());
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

// How far the layout's minimum reaches past the page, each way (0: it fits).
QSize overflow(QWidget *page)
{
    QLayout *layout = page->layout();
    invalidateTree(layout);
    const QSize need = layout->minimumSize();
    return QSize(std::max(0, need.width() - page->width()), std::max(0, need.height() - page->height()));
}

bool fits(QWidget *page)
{
    return overflow(page).isNull();
}

// Camera values are the labels that show their text as plain text.
bool isCameraValue(QWidget *widget)
{
    auto *label = qobject_cast<QLabel *>(widget);
    return label && label->textFormat() == Qt::PlainText && !label->wordWrap() && !label->text().isEmpty();
}

// A tooltip that shows the text as it stands: the toolkit takes a tooltip
// that looks like markup for rich text, so the text goes escaped inside a
// paragraph that keeps its white space.
QString plainToolTip(const QString &text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Too wide: the camera values that make it so give way, widest first, each
// on its own row and only as far as its own row cannot hold it: its font
// down to kMinFontPx, then its text shortened with an ellipsis, the whole
// text in its tooltip. A value whose row has room (the page is too wide for
// another reason) keeps its text.
void giveWidth(QWidget *page, const QList<QWidget *> &texts)
{
    QList<QLabel *> values;
    for (QWidget *widget : texts)
        if (isCameraValue(widget))
            values.append(static_cast<QLabel *>(widget));
    std::sort(values.begin(), values.end(),
              [](QLabel *a, QLabel *b) { return a->sizeHint().width() > b->sizeHint().width(); });
    for (QLabel *label : qAsConst(values)) {
        if (overflow(page).width() == 0)
            return;
        // How wide the page is without this value: what is left beyond that
        // is not this value's to give.
        const QString full = label->text();
        label->setText(QString());
        const int without = overflow(page).width();
        label->setText(full);
        if (overflow(page).width() <= without)
            continue;
        rememberFont(label);
        for (int px = label->property(kBasePx).toInt() - 1; px >= kMinFontPx && overflow(page).width() > without; --px)
            setFontPx(label, px);
        const int excess = overflow(page).width() - without;
        if (excess <= 0)
            continue;
        label->ensurePolished();
        const int room = std::max(0, label->minimumSizeHint().width() - excess - 2);
        const QString shown = QFontMetrics(label->font()).elidedText(full, Qt::ElideRight, room);
        label->setProperty(kFullText, full);
        label->setProperty(kShownText, shown);
        label->setText(shown);
        label->setToolTip(plainToolTip(full));
    }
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
    restoreValues(page);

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

    // Too tall: the rows close up first. Too wide: nothing vertical changes.
    int widest = 0;
    for (QLayout *layout : layouts)
        widest = std::max(widest, layout->property(kBaseSpacing).toInt());
    for (int spacing = widest - 1; spacing >= kMinSpacing && overflow(page).height() > 0; --spacing) {
        for (QLayout *layout : layouts) {
            setVerticalSpacing(layout, std::min(spacing, layout->property(kBaseSpacing).toInt()));
        }
    }
    if (overflow(page).width() > 0)
        giveWidth(page, texts);
    if (fits(page))
        return;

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
