<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClStreamWidget</name>
    <message>
        <source>Morvu WiFi Viewer</source>
        <translation>Morvu WiFi Viewer</translation>
    </message>
    <message>
        <source>Ip Address</source>
        <translation>IPアドレス</translation>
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
        <source>RTSP</source>
        <translation>RTSP</translation>
    </message>
    <message>
        <source>MJPEG</source>
        <translation>MJPEG</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Ip Address is invalid.</source>
        <translation>IPアドレスが正しくありません。</translation>
    </message>
    <message>
        <source>MJPEG is not supported yet.</source>
        <translation>このカメラはMJPEGに対応していません。</translation>
    </message>
    <message>
        <source>The resolution is not supported</source>
        <translation>カメラ(%1)は解像度 %2 に対応していません。</translation>
    </message>
    <message>
        <source>An error occurred. Please check the framerate</source>
        <translation>エラーが発生しました。フレームレートを確認してください。</translation>
    </message>
    <message>
        <source>An error occurred. Please check the parameter</source>
        <translation>エラーが発生しました。ネットワークの接続を確認してください。</translation>
    </message>
    <message>
        <source>Do you want to exit the application?</source>
        <translation>アプリケーションを終了しますか？</translation>
    </message>
</context>
<context>
    <name>ClSettingWidget</name>
    <message>
        <source>Display Frame rate</source>
        <translation>タイトルバーにフレームレートを表示する</translation>
    </message>
    <message>
        <source>Flash the title bar at low frame rate</source>
        <translation>フレームレート低下時にタイトルバーを点滅する</translation>
    </message>
    <message>
        <source>Framerate lower threshold</source>
        <translation>フレームレート下限</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>WiFi Bitrate</source>
        <translation>WiFi H.264 ビットレート</translation>
    </message>
    <message>
        <source>WiFi Quality</source>
        <translation>WiFi MJPEG 画質</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
</TS>
