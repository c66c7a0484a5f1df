<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClWifiModeWidget</name>
    <message>
        <source>WiFi Mode Setting</source>
        <translation>WiFiモード設定</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>シリアル番号:</translation>
    </message>
    <message>
        <source>WiFi Mode</source>
        <translation>WiFiモード</translation>
    </message>
    <message>
        <source>It failed to WiFi mode setting.</source>
        <translation>WiFiモードの設定に失敗しました。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Back</source>
        <translation>&lt;戻る</translation>
    </message>
    <message>
        <source>Decision</source>
        <translation>決定&gt;</translation>
    </message>
    <message>
        <source>The multi function was changed to None</source>
        <translation>マルチファンクションボタンを機能なしに変更しました。</translation>
    </message>
</context>
</TS>
