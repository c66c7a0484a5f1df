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
    <name>ClSdCardWidget</name>
    <message>
        <source>SD Card Setting</source>
        <translation>SD Card Setting</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Serial Number:</translation>
    </message>
    <message>
        <source>Recording Resolution</source>
        <translation>Recording Resolution</translation>
    </message>
    <message>
        <source>Recording Framerate</source>
        <translation>Recording Framerate</translation>
    </message>
    <message>
        <source>Recording Auto Delete</source>
        <translation>Auto Delete</translation>
    </message>
    <message>
        <source>Recording Type</source>
        <translation>File Type</translation>
    </message>
    <message>
        <source>The resolution is not supported</source>
        <translation>The resolution is not supported.</translation>
    </message>
    <message>
        <source>This setting could not be read from the camera.</source>
        <translation>This setting could not be read from the camera.</translation>
    </message>
</context>
<context>
    <name>ClWiFiStreamWidget</name>
    <message>
        <source>WiFi Stream Setting</source>
        <translation>WiFi Stream Setting</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Serial Number:</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Framerate</source>
        <translation>Framerate</translation>
    </message>
    <message>
        <source>Stream Type</source>
        <translation>Stream Type</translation>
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
        <source>The resolution is not supported</source>
        <translation>The resolution is not supported.</translation>
    </message>
</context>
<context>
    <name>ClOtherSettingWidget</name>
    <message>
        <source>Other Setting</source>
        <translation>Other Setting</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Serial Number:</translation>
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
    <message>
        <source>SD Auto Delete Enabled</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>SD Auto Delete Disabled</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>SD Type TS</source>
        <translation>TS</translation>
    </message>
    <message>
        <source>SD Type MP4</source>
        <translation>MP4</translation>
    </message>
    <message>
        <source>WiFi(AP) Setting</source>
        <translation>WiFi AP Setting</translation>
    </message>
    <message>
        <source>Record Button</source>
        <translation>Record Button</translation>
    </message>
    <message>
        <source>Record Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Record Disable</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>Record Bitrate</source>
        <translation>Record H.264 Bitrate</translation>
    </message>
    <message>
        <source>Record GOP</source>
        <translation>Record GOP</translation>
    </message>
    <message>
        <source>WiFi Bitrate</source>
        <translation>WiFi H.264 Bitrate</translation>
    </message>
    <message>
        <source>WiFi MJPEG Quality</source>
        <translation>WiFi MJPEG Bitrate</translation>
    </message>
    <message>
        <source>WiFi GOP</source>
        <translation>WiFi GOP</translation>
    </message>
    <message>
        <source>USB Quality</source>
        <translation>USB MJPEG Bitrate</translation>
    </message>
    <message>
        <source>Flip</source>
        <translation>Flip</translation>
    </message>
    <message>
        <source>Flip None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>180 degree rotation</source>
        <translation>180 Degree Rotation</translation>
    </message>
    <message>
        <source>flip upside down</source>
        <translation>Flip Upside Down</translation>
    </message>
    <message>
        <source>Flip horizontal</source>
        <translation>Flip Horizontal</translation>
    </message>
    <message>
        <source>NTP Time Synchronization</source>
        <translation>Time Synchronization</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>NTP Server</source>
        <translation>NTP Server</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>Auto Response</source>
        <translation>Auto Response</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation>Factory Reset</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Are you sure you want to do a factory reset?</source>
        <translation>Are you sure you want to reset all configuration values?</translation>
    </message>
    <message>
        <source>Morvu restarts automatically.</source>
        <translation>Morvu restarts automatically.</translation>
    </message>
    <message>
        <source>Bluetooth Paring</source>
        <translation>Headset Pairing</translation>
    </message>
    <message>
        <source>Paired Devices</source>
        <translation>Paired devices</translation>
    </message>
    <message>
        <source>Usable Devices</source>
        <translation>Available devices</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Pairing</source>
        <translation>Pairing</translation>
    </message>
    <message>
        <source>Are you sure you want to start pairing to %1 ?</source>
        <translation>Are you sure you want to start pairing to %1 ?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1 ?</source>
        <translation>Are you sure you want to delete %1 ?</translation>
    </message>
    <message>
        <source>The pairing failed</source>
        <translation>The pairing failed.</translation>
    </message>
    <message>
        <source>Pairing succeeded.</source>
        <translation>Pairing succeeded.</translation>
    </message>
    <message>
        <source>Delete device succeeded.</source>
        <translation>Delete device succeeded.</translation>
    </message>
    <message>
        <source>Delete device failed</source>
        <translation>Delete device failed.</translation>
    </message>
</context>
</TS>
