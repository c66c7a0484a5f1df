/*
 * Keeps two combo boxes in step with the resolution and frame-rate tables for a firmware version.
 * fill loads the tables and has to run before the lists are cut, selected or read. Entries are
 * found by their shown text, but a chosen entry is read by using its list position as the table
 * index, so the frame-rate list must stay a leading part of its table.
 */
#include "gravik_tool/pages_device/stream_format_lists.h"

#include "common/firmware/firmware_rules.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

StreamFormatLists::StreamFormatLists(QComboBox *pResolutions, QComboBox *pFrameRates)
    : m_pResolutions(pResolutions)
    , m_pFrameRates(pFrameRates)
    , m_frameRates(FRAME_RATES_NEW)
{
}

// This text is also the search key in selectResolution, so 1920 and 1080 must give "1920 x 1080"
// in both places.
QString StreamFormatLists::resolutionText(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

QString StreamFormatLists::frameRateText(int fps)
{
    return QStringLiteral("%1 fps").arg(fps);
}

void StreamFormatLists::fill(const QString &firmwareVersion)
{
    const qint32 number = firmwareVersionNumber(firmwareVersion);
    const qint32 major = firmwareVersionMajor(firmwareVersion);
    m_resolutions = resolutionTable(number, major);
    m_bNewFrameRates = usesNewFrameRates(number, major);
    m_frameRates = frameRateTable(number, major);

    {
        // The frame-rate list is filled anew right after: no cut on the way.
        const QSignalBlocker blocker(m_pResolutions);
        m_pResolutions->clear();
        for (const QSize &size : qAsConst(m_resolutions))
            m_pResolutions->addItem(resolutionText(size.width(), size.height()));
    }
    m_pFrameRates->clear();
    for (qint32 fps : qAsConst(m_frameRates))
        m_pFrameRates->addItem(frameRateText(fps));
}

void StreamFormatLists::refreshFrameRateList(int otherWidth, int otherFps)
{
    const int position = m_pResolutions->currentIndex();
    // An empty list has position -1, which at() must not be given.
    if (position < 0 || position >= m_resolutions.size())
        return;
    const int allowed = allowedFrameRateCount(m_resolutions.at(position), otherWidth, otherFps, m_frameRates);

    QStringList tableTexts;
    for (qint32 fps : qAsConst(m_frameRates))
        tableTexts << frameRateText(fps);
    QStringList listTexts;
    for (int i = 0; i < m_pFrameRates->count(); ++i)
        listTexts << m_pFrameRates->itemText(i);

    // The list is edited rather than cleared, so a selected frame rate that is not removed stays
    // selected.
    const FrameRateListEdits edits = frameRateListEdits(listTexts, tableTexts, allowed);
    for (const QString &text : edits.append)
        m_pFrameRates->addItem(text);
    for (const QString &text : edits.remove) {
        // The position is looked up for each text, since every removal shifts the entries behind
        // it.
        const int at = m_pFrameRates->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0)
            m_pFrameRates->removeItem(at);
    }
}

void StreamFormatLists::selectResolution(int width, int height)
{
    const int at = m_pResolutions->findText(resolutionText(width, height), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_pResolutions->setCurrentIndex(at >= 0 ? at : 0);
}

void StreamFormatLists::selectFrameRate(int fps)
{
    const int at = m_pFrameRates->findText(frameRateText(fps), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_pFrameRates->setCurrentIndex(at >= 0 ? at : 0);
}

QSize StreamFormatLists::chosenResolution() const
{
    // Position -1 is read as 0; with an empty table the result is an invalid QSize.
    const int position = qMax(0, m_pResolutions->currentIndex());
    return m_resolutions.value(position, m_resolutions.value(0));
}

int StreamFormatLists::chosenFrameRate() const
{
    const int position = qMax(0, m_pFrameRates->currentIndex());
    return m_frameRates.value(position, m_frameRates.value(0));
}
