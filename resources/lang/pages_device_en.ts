<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ClSettingWidget</name>
    <message>
        <source>Setting</source>
        <translation>Setting confirmation</translation>
    </message>
    <message>
        <source>WiFi Mode</source>
        <translation>WiFi Mode</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Wifi RSSI</source>
        <translation>WiFi RSSI:</translation>
    </message>
    <message>
        <source>AP SSID</source>
        <translation>SSID</translation>
    </message>
    <message>
        <source>AP Key</source>
        <translation>Encryption key</translation>
    </message>
    <message>
        <source>AP Key Mode</source>
        <translation>Encryption mode</translation>
    </message>
    <message>
        <source>AP Channel</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>AP WPS Enable</source>
        <translation>WPS Enabled</translation>
    </message>
    <message>
        <source>AP IP Address</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>AP Subnetmask</source>
        <translation>sub-net mask</translation>
    </message>
    <message>
        <source>AP Dhcp</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>AP Start Ip Address</source>
        <translation>DHCP start ip adresss</translation>
    </message>
    <message>
        <source>AP End Ip Address</source>
        <translation>DHCP end ip address</translation>
    </message>
    <message>
        <source>SD Card Setting</source>
        <translation>SD Card Setting</translation>
    </message>
    <message>
        <source>SD Record resolution</source>
        <translation>Recording resolution</translation>
    </message>
    <message>
        <source>SD Record Framerate</source>
        <translation>Recording Framerate</translation>
    </message>
    <message>
        <source>WiFi Mode Setting</source>
        <translation>WiFi Mode Setting</translation>
    </message>
    <message>
        <source>Stream Setting</source>
        <translation>Stream Setting</translation>
    </message>
    <message>
        <source>Headset Pairing</source>
        <translation>Headset Pairing</translation>
    </message>
    <message>
        <source>Other Setting</source>
        <translation>Other Setting</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Fw Version</source>
        <translation>Firmware Version:</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Serial Number:</translation>
    </message>
    <message>
        <source>Multi Function Button</source>
        <translation>Multi Function Button</translation>
    </message>
    <message>
        <source>WiFi Setting</source>
        <translation>WiFi Setting</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>SSID</source>
        <translation>SSID:</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>subnetmask</source>
        <translation>sub-net mask:</translation>
    </message>
    <message>
        <source>default gateway</source>
        <translation>default gateway:</translation>
    </message>
    <message>
        <source>Primary DNS</source>
        <translation>Primary DNS server:</translation>
    </message>
    <message>
        <source>Secondary DNS</source>
        <translation>Secondary DNS server:</translation>
    </message>
    <message>
        <source>WiFi Stream Type</source>
        <translation>Stream Type</translation>
    </message>
    <message>
        <source>WiFi Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>WiFi Framerate</source>
        <translation>Framerate</translation>
    </message>
    <message>
        <source>Setting(WiFi)</source>
        <translation>WiFi Setting</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>WiFi Enable/Disable</source>
        <translation>WiFi Enable/Disable</translation>
    </message>
    <message>
        <source>WPS Enable</source>
        <translation>WPS Enable</translation>
    </message>
    <message>
        <source>Record Button Lock</source>
        <translation>Record Button Lock</translation>
    </message>
    <message>
        <source>Event Notification</source>
        <translation>Event Notification</translation>
    </message>
    <message>
        <source>RTSP</source>
        <translation>RTSP</translation>
    </message>
    <message>
        <source>MJPEG</source>
        <translation>MJPEG</translation>
    </message>
    <message>
        <source>WPS Enabled</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>WPS Disabled</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
</context>
</TS>
