// What the connected camera's firmware can do: its version number, the stream
// format tables it offers, how far the frame-rate list is cut when the camera
// already carries a heavy stream, and which multi-function button values each
// Wi-Fi state allows.
//
// Pure functions over values the pages have already read from the camera;
// nothing here sends a request or knows a widget. How an entry is shown
// ("1280 x 720", "1280x720", "30 fps") is each page's own business.
//
// The tables are namespace-scope constants: don't read them while other
// static objects are being constructed.
#pragma once

#include "common/firmware/camera_api.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <optional>

// ---- Firmware version number --------------------------------------------

// From these versions on (compared with "at least"):
constexpr qint32 FW_FRAME_RATES_NEW_FROM = 0x10102;   // 1.1.2: FRAME_RATES_NEW
constexpr qint32 FW_RESOLUTIONS_NEW_FROM = 0x10301;   // 1.3.1: RESOLUTIONS_NEW
constexpr qint32 FW_REMOTE_PRESENCE_FROM = 0x40000;   // 4.0.0: mode 3 is remote presence, not WebRTC

// The camera's version text ("4.1.0(20240611)") as one comparable number,
// major * 65536 + minor * 256 + patch. Only the part before the first "(" is
// read; its first three "."-separated parts are decimal numbers (blanks
// around them ignored, anything else reads as 0). Parts are not masked, so a
// minor of 256 carries into the major. A part that is not there reads as 0
// (an empty text gives 0). The sum wraps as a 32-bit signed number.
qint32 firmwareVersionNumber(const QString &versionText);
// The major part of the same text, read the same way (0 when absent).
qint32 firmwareVersionMajor(const QString &versionText);

// Mode 3 is named remote presence (rather than WebRTC) from 4.0.0 on. Major 0
// has no special case here.
bool isRemotePresenceFirmware(qint32 versionNumber);

// ---- Stream format tables -----------------------------------------------

extern const QVector<QSize> RESOLUTIONS_OLD;    // 320x240, 640x480, 1280x720, 1920x1080
extern const QVector<QSize> RESOLUTIONS_NEW;    // 320x184, 320x240, 640x360, 640x480, 1280x720, 1920x1080
extern const QVector<qint32> FRAME_RATES_OLD;   // 5, 10, 15, 30
extern const QVector<qint32> FRAME_RATES_NEW;   // 1, 2, 3, 5, 10, 15, 30

// Table choice by version number and major part; a major of 0 counts as new.
bool usesNewResolutions(qint32 versionNumber, qint32 major);
bool usesNewFrameRates(qint32 versionNumber, qint32 major);
const QVector<QSize> &resolutionTable(qint32 versionNumber, qint32 major);
const QVector<qint32> &frameRateTable(qint32 versionNumber, qint32 major);

// ---- Heavy-load cut of the frame-rate list ------------------------------

// A stream the camera already runs loads it heavily when it is 1920 wide at
// 15 fps or more, or 1280 wide at 30 fps or more (its height is not looked at).
bool isHeavyStream(int width, int fps);

// How many entries, from the start of `frameRates` (the table in use), may be
// offered for the resolution `chosen` while the camera's other stream runs at
// `otherWidth` and `otherFps`:
//   other heavy, chosen 1920x1080      -> up to 10 fps
//   other heavy, chosen 1280x720       -> up to 15 fps
//   other not heavy, chosen 1920x1080  -> up to 15 fps
//   anything else                      -> the whole table
// With FRAME_RATES_NEW that is 5, 6, 6 or 7 entries; with FRAME_RATES_OLD 2, 3, 3 or 4.
int allowedFrameRateCount(const QSize &chosen, int otherWidth, int otherFps, const QVector<qint32> &frameRates);

// What a page's frame-rate list needs so that it holds exactly the texts of
// the first `allowedCount` table entries, in table order: append `append` at
// the end in this order, then remove the one entry carrying each text of
// `remove`. Entries are only appended in table order and removed from the
// end, so the list's remaining entries keep their positions (and a list box
// moves a removed selection to the highest rate still offered).
struct FrameRateListEdits {
    QStringList append;
    QStringList remove;
    bool isEmpty() const { return append.isEmpty() && remove.isEmpty(); }
};
// `tableTexts` are the table's entries as the page shows them, `listTexts`
// the entries its list holds now. `cs` is how the page compares texts.
FrameRateListEdits frameRateListEdits(const QStringList &listTexts, const QStringList &tableTexts,
                                      int allowedCount, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// ---- Multi-function button ----------------------------------------------

// The camera's "function" values.
enum MultiFunction : int {
    MULTI_FUNCTION_NONE = 0,
    MULTI_FUNCTION_WIFI_SWITCH = 1,
    MULTI_FUNCTION_WPS = 2,
    MULTI_FUNCTION_RECORD_LOCK = 3,
    MULTI_FUNCTION_EVENT_NOTIFICATION = 4
};

// One row of the allowed-values table. The Wi-Fi off row ignores `wifiMode`.
struct MultiFunctionRow {
    bool wifiEnabled;
    int wifiMode;
    QVector<int> allowed;
};
// Wi-Fi off {0, 3}; station {0, 1, 3}; access point {0, 1, 2, 3}; cloud
// {0, 1, 4}; WebRTC / remote presence {0}. Any other mode with Wi-Fi on has
// no row: every value is allowed.
extern const QVector<MultiFunctionRow> MULTI_FUNCTION_ALLOWED;

// The allowed values of that Wi-Fi state in table order; nothing when the
// state has no row (no restriction).
std::optional<QVector<int>> multiFunctionAllowedValues(bool wifiEnabled, int wifiMode);
bool isMultiFunctionAllowed(bool wifiEnabled, int wifiMode, int value);

// Whether `value` must be reset to MULTI_FUNCTION_NONE ("setMultiFunction"
// {"function": 0}) before going on. Never when the camera did not answer the
// multi-function query (`multiFunctionKnown` false). The settings overview
// passes the state the camera reports; the Wi-Fi mode page passes true and
// the mode about to be written.
bool multiFunctionNeedsReset(bool wifiEnabled, int wifiMode, bool multiFunctionKnown, int value);
