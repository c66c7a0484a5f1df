// The resolution and frame-rate lists shared by the SD-card recording page and
// the Wi-Fi stream page: filled from the firmware's tables, the frame-rate list
// cut by the chosen resolution and the load of the camera's other stream, and
// the camera's current format found in them by its shown text.
#pragma once

#include <QSize>
#include <QString>
#include <QVector>

class QComboBox;

class StreamFormatLists {
public:
    // The lists are the page's own combo boxes.
    StreamFormatLists(QComboBox *pResolutions, QComboBox *pFrameRates);

    // Chooses the tables by the firmware version text and fills both lists
    // with every entry of them (the resolution list without signals).
    void fill(const QString &firmwareVersion);
    // Brings the frame-rate list to the entries the chosen resolution allows
    // beside the other stream's width and frame rate.
    void refreshFrameRateList(int otherWidth, int otherFps);
    // Selects the entries shown as the given format; an entry not in the list
    // selects the first one.
    void selectResolution(int width, int height);
    void selectFrameRate(int fps);

    // The table entries at the lists' current positions (the first entry when
    // a list has none selected).
    QSize chosenResolution() const;
    int chosenFrameRate() const;

    static QString resolutionText(int width, int height);
    static QString frameRateText(int fps);

private:
    QComboBox *m_pResolutions;
    QComboBox *m_pFrameRates;
    QVector<QSize> m_resolutions;   // the resolution table in use
    QVector<qint32> m_frameRates;   // the frame-rate table in use
    bool m_bNewFrameRates = true;   // the frame-rate table is the new one
};
