<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ClWifiModeWidget</name>
    <message>
        <source>WiFi Mode Setting</source>
        <translation>WiFi Mode Setting</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Serial Number:</translation>
    </message>
    <message>
        <source>WiFi Mode</source>
        <translation>WiFi Mode</translation>
    </message>
    <message>
        <source>It failed to WiFi mode setting.</source>
        <translation>WiFi mode setting failed.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Back</source>
        <translation>&lt;Back</translation>
    </message>
    <message>
        <source>Decision</source>
        <translation>Decision&gt;</translation>
    </message>
    <message>
        <source>The multi function was changed to None</source>
        <translation>The multi function button was set to no function.</translation>
    </message>
</context>
</TS>
