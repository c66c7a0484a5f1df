<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ClStreamWidget</name>
    <message>
        <source>Morvu WiFi Viewer</source>
        <translation>Morvu WiFi Viewer</translation>
    </message>
    <message>
        <source>Ip Address</source>
        <translation>IP Address</translation>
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
        <source>RTSP</source>
        <translation>RTSP</translation>
    </message>
    <message>
        <source>MJPEG</source>
        <translation>MJPEG</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Ip Address is invalid.</source>
        <translation>Ip Address is invalid.</translation>
    </message>
    <message>
        <source>MJPEG is not supported yet.</source>
        <translation>The camera does not support MJPEG.</translation>
    </message>
    <message>
        <source>The resolution is not supported</source>
        <translation>The resolution is not supported.</translation>
    </message>
    <message>
        <source>An error occurred. Please check the framerate</source>
        <translation>An error occurred. Please check the framerate</translation>
    </message>
    <message>
        <source>An error occurred. Please check the parameter</source>
        <translation>An error occurred. Please check your network connectivity.</translation>
    </message>
    <message>
        <source>Do you want to exit the application?</source>
        <translation>Do you want to exit the application?</translation>
    </message>
</context>
<context>
    <name>ClSettingWidget</name>
    <message>
        <source>Display Frame rate</source>
        <translation>Display frame rate in the title bar</translation>
    </message>
    <message>
        <source>Flash the title bar at low frame rate</source>
        <translation>Flash the title bar at low frame rate</translation>
    </message>
    <message>
        <source>Framerate lower threshold</source>
        <translation>Framerate lower threshold</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>WiFi Bitrate</source>
        <translation>WiFi H.264 Bitrate</translation>
    </message>
    <message>
        <source>WiFi Quality</source>
        <translation>WiFi MJPEG Quality</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
