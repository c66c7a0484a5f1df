// Shared bits of the Wi-Fi mode page tests: the English catalogue, the page's
// radios and buttons by their English captions, and a camera record.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/pages_network/cl_wifi_mode_widget.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>

namespace wifimode {

// English captions of the five radios, in the page's order.
inline const QStringList &radioCaptions()
{
    static const QStringList captions{"Station mode", "AP mode", "Cloud mode", "Remote Presence mode",
                                      "Remote support mode"};
    return captions;
}

// Loads and installs the English catalogue (":/lang/en" compiled into the test).
inline bool installEnglish(QTranslator &translator)
{
    if (!translator.load(QStringLiteral(":/lang/en")))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

template <typename Button>
Button *findButton(const QWidget &page, const QString &caption)
{
    for (Button *button : page.findChildren<Button *>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

inline QRadioButton *radio(const QWidget &page, const QString &caption)
{
    return findButton<QRadioButton>(page, caption);
}

inline QPushButton *pushButton(const QWidget &page, const QString &caption)
{
    return findButton<QPushButton>(page, caption);
}

// A record as the settings overview would hand it over.
inline stAppInfo cameraRecord(const QString &fwVersion, int wifiModeMax, int wifiMode,
                              bool multiFunctionKnown = true, int multiFunction = 0)
{
    stAppInfo info;
    info.serialNumber = QStringLiteral("MV2406A00123");
    info.firmwareVersion = fwVersion;
    info.wifiEnabled = true;
    info.wifiModeMax = wifiModeMax;
    info.wifiMode = wifiMode;
    info.multiFunctionKnown = multiFunctionKnown;
    info.multiFunction = multiFunction;
    return info;
}

} // namespace wifimode
