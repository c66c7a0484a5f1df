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
    <name>ClSdCardWidget</name>
    <message>
        <source>SD Card Setting</source>
        <translation>SDカード設定</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Recording Resolution</source>
        <translation>録画解像度</translation>
    </message>
    <message>
        <source>Recording Framerate</source>
        <translation>録画フレームレート</translation>
    </message>
    <message>
        <source>Recording Auto Delete</source>
        <translation>自動削除</translation>
    </message>
    <message>
        <source>Recording Type</source>
        <translation>ファイル形式</translation>
    </message>
    <message>
        <source>The resolution is not supported</source>
        <translation>この解像度には対応していません。</translation>
    </message>
    <message>
        <source>This setting could not be read from the camera.</source>
        <translation>この設定はカメラから読み取れませんでした。</translation>
    </message>
</context>
<context>
    <name>ClWiFiStreamWidget</name>
    <message>
        <source>WiFi Stream Setting</source>
        <translation>WiFiストリーム設定</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>解像度</translation>
    </message>
    <message>
        <source>Framerate</source>
        <translation>フレームレート</translation>
    </message>
    <message>
        <source>Stream Type</source>
        <translation>ストリーム形式</translation>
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
        <translation>この解像度には対応していません。</translation>
    </message>
</context>
<context>
    <name>ClOtherSettingWidget</name>
    <message>
        <source>Other Setting</source>
        <translation>その他の設定</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>シリアル番号</translation>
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
    <message>
        <source>SD Auto Delete Enabled</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>SD Auto Delete Disabled</source>
        <translation>無効</translation>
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
        <translation>WiFi(AP)設定</translation>
    </message>
    <message>
        <source>Record Button</source>
        <translation>録画ボタン</translation>
    </message>
    <message>
        <source>Record Enable</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>Record Disable</source>
        <translation>無効</translation>
    </message>
    <message>
        <source>Record Bitrate</source>
        <translation>録画H.264ビットレート</translation>
    </message>
    <message>
        <source>Record GOP</source>
        <translation>録画GOP</translation>
    </message>
    <message>
        <source>WiFi Bitrate</source>
        <translation>WiFi H.264ビットレート</translation>
    </message>
    <message>
        <source>WiFi MJPEG Quality</source>
        <translation>WiFi MJPEG画質</translation>
    </message>
    <message>
        <source>WiFi GOP</source>
        <translation>WiFi GOP</translation>
    </message>
    <message>
        <source>USB Quality</source>
        <translation>USB MJPEG画質</translation>
    </message>
    <message>
        <source>Flip</source>
        <translation>映像反転</translation>
    </message>
    <message>
        <source>Flip None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>180 degree rotation</source>
        <translation>180度回転</translation>
    </message>
    <message>
        <source>flip upside down</source>
        <translation>上下反転</translation>
    </message>
    <message>
        <source>Flip horizontal</source>
        <translation>左右反転</translation>
    </message>
    <message>
        <source>NTP Time Synchronization</source>
        <translation>時刻同期</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>無効</translation>
    </message>
    <message>
        <source>NTP Server</source>
        <translation>NTPサーバー</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>間隔</translation>
    </message>
    <message>
        <source>Auto Response</source>
        <translation>自動応答</translation>
    </message>
    <message>
        <source>On</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>無効</translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation>工場出荷時設定</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>初期化</translation>
    </message>
    <message>
        <source>Are you sure you want to do a factory reset?</source>
        <translation>すべての設定を工場出荷時の状態に戻します。よろしいですか？</translation>
    </message>
    <message>
        <source>Morvu restarts automatically.</source>
        <translation>Morvuは自動的に再起動します。</translation>
    </message>
    <message>
        <source>Bluetooth Paring</source>
        <translation>ヘッドセット ペアリング</translation>
    </message>
    <message>
        <source>Paired Devices</source>
        <translation>ペアリング済みの機器</translation>
    </message>
    <message>
        <source>Usable Devices</source>
        <translation>ペアリングできる機器</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>再検索</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Pairing</source>
        <translation>ペア登録</translation>
    </message>
    <message>
        <source>Are you sure you want to start pairing to %1 ?</source>
        <translation>%1 とペアリングします。よろしいですか？</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1 ?</source>
        <translation>%1 を削除します。よろしいですか？</translation>
    </message>
    <message>
        <source>The pairing failed</source>
        <translation>ペアリングに失敗しました。</translation>
    </message>
    <message>
        <source>Pairing succeeded.</source>
        <translation>ペアリングしました。</translation>
    </message>
    <message>
        <source>Delete device succeeded.</source>
        <translation>機器を削除しました。</translation>
    </message>
    <message>
        <source>Delete device failed</source>
        <translation>機器を削除できませんでした。</translation>
    </message>
</context>
</TS>
