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
        <source>WiFi(Cloud) Setting</source>
        <translation>WiFi Cloud Setting</translation>
    </message>
    <message>
        <source>WiFi(WebRTC) Setting</source>
        <translation>WiFi Remote Support Setting</translation>
    </message>
    <message>
        <source>WiFi(RemotePresence) Setting</source>
        <translation>WiFi Remote Presence Setting</translation>
    </message>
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
<context>
    <name>ClWifiSelectWidget</name>
    <message>
        <source>Select SSID</source>
        <translation>Please select the SSID</translation>
    </message>
    <message>
        <source>Manual Input</source>
        <translation>Manual entry</translation>
    </message>
</context>
<context>
    <name>ClWifiSettingWidget</name>
    <message>
        <source>Key</source>
        <translation>Encryption key</translation>
    </message>
    <message>
        <source>Unuse</source>
        <translation>do not use</translation>
    </message>
    <message>
        <source>display</source>
        <translation>indicate</translation>
    </message>
    <message>
        <source>Key Mode</source>
        <translation>Encryption mode</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>SSID is not set correctly.</source>
        <translation>SSID is not set correctly.</translation>
    </message>
    <message>
        <source>Encryption key is not set correctly.</source>
        <translation>Encryption key is not set correctly.</translation>
    </message>
</context>
<context>
    <name>ClNetworkSettingWidget</name>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Static IP</source>
        <translation>Static IP</translation>
    </message>
    <message>
        <source>It failed to WiFi(ST) setting.</source>
        <translation>WiFi station setting failed.</translation>
    </message>
</context>
<context>
    <name>ClWiFiApSettingWidget</name>
    <message>
        <source>WiFi(AP) Setting</source>
        <translation>WiFi AP Setting</translation>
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
        <translation>IP Address</translation>
    </message>
    <message>
        <source>AP Subnetmask</source>
        <translation>Sub-net mask</translation>
    </message>
    <message>
        <source>AP Dhcp</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>AP Start Ip Address</source>
        <translation>DHCP start ip address</translation>
    </message>
    <message>
        <source>AP End Ip Address</source>
        <translation>DHCP end ip address</translation>
    </message>
    <message>
        <source>SSID is not set correctly.</source>
        <translation>SSID is not set correctly.</translation>
    </message>
    <message>
        <source>Encryption key is not set correctly.</source>
        <translation>Encryption key is not set correctly.</translation>
    </message>
    <message>
        <source>IP address is not set correctly.</source>
        <translation>IP address is not set correctly.</translation>
    </message>
    <message>
        <source>Subnet Mask is not set correctly.</source>
        <translation>Subnet mask is not set correctly.</translation>
    </message>
    <message>
        <source>DHCP start IP address is not set correctly.</source>
        <translation>DHCP start ip address is not set correctly.</translation>
    </message>
    <message>
        <source>DHCP end IP address is not set correctly.</source>
        <translation>DHCP end ip address is not set correctly.</translation>
    </message>
    <message>
        <source>It failed to WiFi(AP) setting.</source>
        <translation>WiFi ap setting failed.</translation>
    </message>
</context>
</TS>
