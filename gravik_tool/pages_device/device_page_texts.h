// Names and layout pieces the device pages share: the Back / Decision / Next
// captions (common translation context) and the head of the format pages.
#pragma once

#include <QtGlobal>

class QComboBox;
class QGridLayout;
class QLabel;

namespace devicepage {

// Source texts in the common context (the catalogues key on them).
inline constexpr const char TEXT_BACK[] = QT_TRANSLATE_NOOP("QObject", "Back");
inline constexpr const char TEXT_DECISION[] = QT_TRANSLATE_NOOP("QObject", "Decision");
inline constexpr const char TEXT_NEXT[] = QT_TRANSLATE_NOOP("QObject", "Next");

// The head of the two format pages (SD-card recording, Wi-Fi stream): the
// bold title, the serial number as plain text, the resolution and frame-rate
// lists at their fixed size, and a five-column grid holding the serial,
// resolution and frame-rate rows (0 to 2) for the page to go on with.
struct FormatPageHead {
    QLabel *pTitle;
    QLabel *pSerialCaption;
    QLabel *pSerialValue;
    QLabel *pResolutionCaption;
    QComboBox *pResolution;
    QLabel *pFrameRateCaption;
    QComboBox *pFrameRate;
};
QGridLayout *formatPageGrid(const FormatPageHead &head, double scale);

} // namespace devicepage
