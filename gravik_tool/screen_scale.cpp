/*
 * Turns logical screen density into a size factor; 120 dots per inch give 1.25.
 */
#include "gravik_tool/screen_scale.h"

#include <QGuiApplication>
#include <QScreen>

double screenScale()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 1.0;
    return screens.first()->logicalDotsPerInch() / 96.0;
}
