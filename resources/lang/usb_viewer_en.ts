<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Morvu USB Viewer</source>
        <translation>Morvu USB Viewer</translation>
    </message>
    <message>
        <source>An error occurred. Please check the parameter</source>
        <translation>An error occurred. Please check the usb connection and the parameters.</translation>
    </message>
    <message>
        <source>The resolution is not supported</source>
        <translation>The resolution is not supported.</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Serial Number</translation>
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
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Do you want to exit the application?</source>
        <translation>Do you want to exit the application?</translation>
    </message>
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
        <source>USB Quality</source>
        <translation>USB MJPEG Quality</translation>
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
