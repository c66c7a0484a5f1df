// Shared bits of the network set-up tests: catalogues, finding controls by
// their shown text, records as the overview hands them over, and the
// simulated camera's request log.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/el_cmd.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

namespace netsetup {

// Loads and installs a catalogue compiled into the test (":/lang/en", ":/lang/ja").
inline bool installCatalogue(QTranslator &translator, const QString &lang)
{
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(QStringLiteral(":/lang/") + lang))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

template <typename Button = QAbstractButton>
Button *button(const QWidget &page, const QString &caption)
{
    for (Button *b : page.findChildren<Button *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// The input in the same grid row as the caption label (the label's buddy by position).
inline QLabel *label(const QWidget &page, const QString &text)
{
    for (QLabel *l : page.findChildren<QLabel *>())
        if (l->text() == text)
            return l;
    return nullptr;
}

// A record as the settings overview hands it to the wizard.
inline stAppInfo cameraRecord(int wifiMode, const QString &fwVersion = QStringLiteral("4.1.0(20240611)"))
{
    stAppInfo info;
    info.serialNumber = QStringLiteral("MV2406A00123");
    info.firmwareVersion = fwVersion;
    info.wifiEnabled = true;
    info.wifiMode = wifiMode;
    info.wifiModeMax = 3;
    info.ssid = QStringLiteral("Morvu-Office");
    info.SecurityCode = QStringLiteral("WPA2A");
    info.address = QStringLiteral("192.168.1.80");
    info.netmask = QStringLiteral("255.255.255.0");
    info.gateway = QStringLiteral("192.168.1.1");
    info.primaryDns = QStringLiteral("192.168.1.1");
    info.apSsid = QStringLiteral("Morvu-A00123");
    info.apKey = QStringLiteral("morvu-a00123");
    info.apKeyMode = 5;
    info.apChannel = 6;
    info.apWps = true;
    info.apAddress = QStringLiteral("192.168.10.1");
    info.apNetmask = QStringLiteral("255.255.255.0");
    info.apDhcp = true;
    info.apDhcpStart = QStringLiteral("192.168.10.100");
    info.apDhcpEnd = QStringLiteral("192.168.10.199");
    return info;
}

// The request texts the camera logged (--log), in order.
inline QStringList loggedTexts(const QString &logPath)
{
    QFile file(logPath);
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            texts << QJsonDocument::fromJson(line).object().value(QStringLiteral("text")).toString();
    return texts;
}

// The method of each logged request.
inline QStringList loggedMethods(const QString &logPath)
{
    QStringList methods;
    for (const QString &text : loggedTexts(logPath))
        methods << QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("method")).toString();
    return methods;
}

// The index-th line edit the page shows, top to bottom.
inline QLineEdit *nthEdit(QWidget &page, int index)
{
    QList<QLineEdit *> edits;
    for (QLineEdit *edit : page.findChildren<QLineEdit *>())
        if (edit->isVisibleTo(&page))
            edits << edit;
    std::sort(edits.begin(), edits.end(), [&page](QLineEdit *a, QLineEdit *b) {
        return a->mapTo(&page, QPoint()).y() < b->mapTo(&page, QPoint()).y();
    });
    return edits.value(index);
}

inline QStringList repeated(const QString &item, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << item;
    return list;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace netsetup
