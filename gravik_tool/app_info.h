// The page-state record: the camera's identity and settings as the setting
// tool's pages have read or chosen them. The main window keeps one, copies it
// into a page when it opens the page and takes the page's copy back when the
// page leaves. Plain value type: memberwise copy, texts by value.
//
// Every member starts at its reset value, so a default-constructed record and
// one passed through resetAppInfo() are equal.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

struct stAppInfo {
    QString serialNumber;            // the camera's production number
    bool manualSsid = false;         // station SSID typed by hand instead of chosen from the scan
    QString ssid;                    // station-mode access point name
    QString SecurityCode;            // station key mode: "WEP", "WPA1T", "WPA2T", "WPA1A", "WPA2A" or the translated "Auto"
    QString key;                     // station network key
    QString firmwareVersion;         // version text: three dotted numbers and a bracketed part
    QString address;                 // station IPv4 address
    QString netmask;                 // station netmask
    QString gateway;                 // station default gateway
    QString primaryDns;
    QString secondaryDns;
    bool dhcp = true;                // the station address comes from DHCP
    bool wifiEnabled = false;        // the camera's Wi-Fi is switched on
    int wifiMode = 0;                // 0 station, 1 access point, 2 cloud, 3 WebRTC / remote presence
    QString apSsid;                  // name of the camera's own access point
    QString apKey;                   // key of the camera's own access point
    int apKeyMode = 0;               // key-mode code 0 to 5, an index into SECURITY_NAMES
    int apChannel = 0;               // radio channel of the camera's access point
    bool apWps = true;               // WPS on the camera's access point
    QString apAddress;               // the camera's address as access point
    QString apNetmask;
    bool apDhcp = true;              // the camera's access point serves DHCP
    QString apDhcpStart;             // first address handed out
    QString apDhcpEnd;               // last address handed out
    int wifiWidth = 0;               // Wi-Fi stream, pixels
    int wifiHeight = 0;
    int wifiFps = 0;                 // frames per second
    int recWidth = 0;                // recording, pixels
    int recHeight = 0;
    int recFps = 0;
    int uvcWidth = 0;                // USB stream, pixels
    int uvcHeight = 0;
    int uvcFps = 0;
    bool streamTypeSupported = false; // the camera answered the stream-type query
    int streamType = 0;              // 0 RTSP, 1 MJPEG
    bool multiFunctionKnown = false; // the camera answered the multi-function query
    int multiFunction = 0;           // function of the multi-function button, 0 to 4
    bool recordEnable = true;        // the camera's record button is enabled
    int recBitRate = 2000000;        // bits per second
    int wifiBitRate = 4000000;       // bits per second
    int uvcQuality = 80;             // 1 to 99
    int wifiQuality = 80;            // 1 to 99
    int wifiGop = -1;                // key-frame interval; -1 when not reported
    int recGop = -1;                 // key-frame interval; -1 when not reported
    int multiFunctionMin = 0;        // lowest multi-function value the camera allows
    int multiFunctionMax = 3;        // highest multi-function value the camera allows
    int wifiModeMin = 0;             // lowest Wi-Fi mode the camera allows
    int wifiModeMax = 1;             // highest Wi-Fi mode the camera allows
    bool ntpSupported = false;       // the camera answered the time-synchronisation query
    bool ntpEnable = false;          // time synchronisation on
    QString ntpServer;               // server name or address
    int ntpInterval = 1;             // synchronisation interval (1 to 1440)
    bool autoResponse = false;       // WebRTC automatic response
    bool sdAutoDelete = true;        // oldest recordings deleted when the card is full
    int recordType = 0;              // 0 TS, 1 MP4
    int flipKind = 0;                // 0 no flip setting, 1 one flip switch, 2 vertical and horizontal
    bool flip = false;               // the one flip switch (kind 1)
    bool flipVertical = false;       // kind 2
    bool flipHorizontal = false;     // kind 2
    // Settings the overview could not read (the camera answered an error, or
    // the read was skipped): pages show them as unread and never write them.
    bool encodeConfigUnread = false; // bit rates, qualities, GOPs
    bool recordConfigUnread = false; // record button, auto delete, file type
};

Q_DECLARE_METATYPE(stAppInfo)

// Gives every member of the record its reset value.
void resetAppInfo(stAppInfo &info);

// The key-mode names, indexed by the numeric key-mode code 0 to 5. Never translated.
extern const QStringList SECURITY_NAMES;
