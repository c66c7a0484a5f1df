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
        <source>WiFi(Cloud) Setting</source>
        <translation>WiFiクラウド設定</translation>
    </message>
    <message>
        <source>WiFi(WebRTC) Setting</source>
        <translation>WiFiリモートサポート設定</translation>
    </message>
    <message>
        <source>WiFi(RemotePresence) Setting</source>
        <translation>WiFiリモートプレゼンス設定</translation>
    </message>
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
<context>
    <name>ClWifiSelectWidget</name>
    <message>
        <source>Select SSID</source>
        <translation>SSIDを選択してください</translation>
    </message>
    <message>
        <source>Manual Input</source>
        <translation>手動入力</translation>
    </message>
</context>
<context>
    <name>ClWifiSettingWidget</name>
    <message>
        <source>Key</source>
        <translation>暗号化キー</translation>
    </message>
    <message>
        <source>Unuse</source>
        <translation>使用しない</translation>
    </message>
    <message>
        <source>display</source>
        <translation>表示する</translation>
    </message>
    <message>
        <source>Key Mode</source>
        <translation>暗号化方式</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>SSID is not set correctly.</source>
        <translation>SSIDが正しく設定されていません。</translation>
    </message>
    <message>
        <source>Encryption key is not set correctly.</source>
        <translation>暗号化キーが正しく設定されていません。</translation>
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
        <translation>固定IP</translation>
    </message>
    <message>
        <source>It failed to WiFi(ST) setting.</source>
        <translation>WiFiステーションの設定に失敗しました。</translation>
    </message>
</context>
<context>
    <name>ClWiFiApSettingWidget</name>
    <message>
        <source>WiFi(AP) Setting</source>
        <translation>WiFiアクセスポイント設定</translation>
    </message>
    <message>
        <source>AP SSID</source>
        <translation>SSID</translation>
    </message>
    <message>
        <source>AP Key</source>
        <translation>暗号化キー</translation>
    </message>
    <message>
        <source>AP Key Mode</source>
        <translation>暗号化方式</translation>
    </message>
    <message>
        <source>AP Channel</source>
        <translation>チャンネル</translation>
    </message>
    <message>
        <source>AP WPS Enable</source>
        <translation>WPS</translation>
    </message>
    <message>
        <source>AP IP Address</source>
        <translation>IPアドレス</translation>
    </message>
    <message>
        <source>AP Subnetmask</source>
        <translation>サブネットマスク</translation>
    </message>
    <message>
        <source>AP Dhcp</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>AP Start Ip Address</source>
        <translation>DHCP開始IPアドレス</translation>
    </message>
    <message>
        <source>AP End Ip Address</source>
        <translation>DHCP終了IPアドレス</translation>
    </message>
    <message>
        <source>SSID is not set correctly.</source>
        <translation>SSIDが正しく設定されていません。</translation>
    </message>
    <message>
        <source>Encryption key is not set correctly.</source>
        <translation>暗号化キーが正しく設定されていません。</translation>
    </message>
    <message>
        <source>IP address is not set correctly.</source>
        <translation>IPアドレスが正しく設定されていません。</translation>
    </message>
    <message>
        <source>Subnet Mask is not set correctly.</source>
        <translation>サブネットマスクが正しく設定されていません。</translation>
    </message>
    <message>
        <source>DHCP start IP address is not set correctly.</source>
        <translation>DHCP開始IPアドレスが正しく設定されていません。</translation>
    </message>
    <message>
        <source>DHCP end IP address is not set correctly.</source>
        <translation>DHCP終了IPアドレスが正しく設定されていません。</translation>
    </message>
    <message>
        <source>It failed to WiFi(AP) setting.</source>
        <translation>WiFiアクセスポイントの設定に失敗しました。</translation>
    </message>
</context>
</TS>
