<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClSettingWidget</name>
    <message>
        <source>Setting</source>
        <translation>設定画面</translation>
    </message>
    <message>
        <source>WiFi Mode</source>
        <translation>WiFiモード</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>モード</translation>
    </message>
    <message>
        <source>Wifi RSSI</source>
        <translation>WiFi RSSI</translation>
    </message>
    <message>
        <source>AP SSID</source>
        <translation>ＳＳＩＤ</translation>
    </message>
    <message>
        <source>AP Key</source>
        <translation>暗号化キー</translation>
    </message>
    <message>
        <source>AP Key Mode</source>
        <translation>暗号化モード</translation>
    </message>
    <message>
        <source>AP Channel</source>
        <translation>チャンネル</translation>
    </message>
    <message>
        <source>AP WPS Enable</source>
        <translation>ＷＰＳ有効</translation>
    </message>
    <message>
        <source>AP IP Address</source>
        <translation>ＩＰアドレス</translation>
    </message>
    <message>
        <source>AP Subnetmask</source>
        <translation>サブネットマスク</translation>
    </message>
    <message>
        <source>AP Dhcp</source>
        <translation>ＤＨＣＰ</translation>
    </message>
    <message>
        <source>AP Start Ip Address</source>
        <translation>ＤＨＣＰ 開始ＩＰアドレス</translation>
    </message>
    <message>
        <source>AP End Ip Address</source>
        <translation>ＤＨＣＰ 終了ＩＰアドレス</translation>
    </message>
    <message>
        <source>SD Card Setting</source>
        <translation>SDカード設定</translation>
    </message>
    <message>
        <source>SD Record resolution</source>
        <translation>記録解像度</translation>
    </message>
    <message>
        <source>SD Record Framerate</source>
        <translation>記録フレームレート</translation>
    </message>
    <message>
        <source>WiFi Mode Setting</source>
        <translation>WiFiモード設定</translation>
    </message>
    <message>
        <source>Stream Setting</source>
        <translation>WiFiストリーム設定</translation>
    </message>
    <message>
        <source>Headset Pairing</source>
        <translation>ヘッドセット ペアリング</translation>
    </message>
    <message>
        <source>Other Setting</source>
        <translation>その他の設定</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Fw Version</source>
        <translation>ファームウェアバージョン</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Multi Function Button</source>
        <translation>マルチファンクションボタン</translation>
    </message>
    <message>
        <source>WiFi Setting</source>
        <translation>WiFi設定</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MACアドレス</translation>
    </message>
    <message>
        <source>SSID</source>
        <translation>ＳＳＩＤ</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>ＩＰアドレス</translation>
    </message>
    <message>
        <source>subnetmask</source>
        <translation>サブネットマスク</translation>
    </message>
    <message>
        <source>default gateway</source>
        <translation>デフォルトゲートウェイ</translation>
    </message>
    <message>
        <source>Primary DNS</source>
        <translation>プライマリDNSサーバー</translation>
    </message>
    <message>
        <source>Secondary DNS</source>
        <translation>セカンダリDNSサーバー</translation>
    </message>
    <message>
        <source>WiFi Stream Type</source>
        <translation>ストリーム 種別</translation>
    </message>
    <message>
        <source>WiFi Resolution</source>
        <translation>ストリーム 解像度</translation>
    </message>
    <message>
        <source>WiFi Framerate</source>
        <translation>ストリーム フレームレート</translation>
    </message>
    <message>
        <source>Setting(WiFi)</source>
        <translation>WiFi設定</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>リロード</translation>
    </message>
    <message>
        <source>None</source>
        <translation>機能なし</translation>
    </message>
    <message>
        <source>WiFi Enable/Disable</source>
        <translation>WiFi ON/OFF切替</translation>
    </message>
    <message>
        <source>WPS Enable</source>
        <translation>WPS実行</translation>
    </message>
    <message>
        <source>Record Button Lock</source>
        <translation>録画ボタンロック</translation>
    </message>
    <message>
        <source>Event Notification</source>
        <translation>イベント通知</translation>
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
        <translation>有効</translation>
    </message>
    <message>
        <source>WPS Disabled</source>
        <translation>無効</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>無効</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>暗号化無効</translation>
    </message>
</context>
</TS>
