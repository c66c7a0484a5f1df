<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ClAppCheck</name>
    <message>
        <source>%1 is already running</source>
        <translation>%1 is already running.</translation>
    </message>
    <message>
        <source>Unable to initialize %1</source>
        <translation>Unable to initialize %1.</translation>
    </message>
    <message>
        <source>Unable to start because another user is running %1</source>
        <translation>Unable to start because another user is running %1.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Next</source>
        <translation>Next&gt;</translation>
    </message>
    <message>
        <source>WiFi(ST) Setting</source>
        <translation>WiFi Station Setting</translation>
    </message>
    <message>
        <source>No reply error</source>
        <translation>There is no response of the camera.
Please cycle the power switch.</translation>
    </message>
    <message>
        <source>An error occurred in the camera. 
Please cycle the power of the camera.</source>
        <translation>An error occurred in the camera. 
Please cycle the power switch.</translation>
    </message>
    <message>
        <source>It gave a %1.</source>
        <translation>It gave a %1.</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Morvu Gravik Tool</source>
        <translation>Morvu Gravik Tool</translation>
    </message>
    <message>
        <source>Station Mode</source>
        <translation>Station mode</translation>
    </message>
    <message>
        <source>Access Point Mode</source>
        <translation>AP mode</translation>
    </message>
    <message>
        <source>Connecting Cloud</source>
        <translation>Cloud mode</translation>
    </message>
    <message>
        <source>Remote Presence</source>
        <translation>Remote Presence mode</translation>
    </message>
    <message>
        <source>WebRTC mode</source>
        <translation>Remote support mode</translation>
    </message>
</context>
</TS>
