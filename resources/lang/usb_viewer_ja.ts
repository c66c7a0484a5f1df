<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>QObject</name>
    <message>
        <source>Morvu USB Viewer</source>
        <translation>Morvu USB ビューア</translation>
    </message>
    <message>
        <source>An error occurred. Please check the parameter</source>
        <translation>エラーが発生しました。USB接続と設定を確認してください。</translation>
    </message>
    <message>
        <source>The resolution is not supported</source>
        <translation>この解像度には対応していません。</translation>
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
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Do you want to exit the application?</source>
        <translation>アプリケーションを終了しますか？</translation>
    </message>
    <message>
        <source>Display Frame rate</source>
        <translation>タイトルバーにフレームレートを表示する</translation>
    </message>
    <message>
        <source>Flash the title bar at low frame rate</source>
        <translation>フレームレートが低いときタイトルバーを点滅させる</translation>
    </message>
    <message>
        <source>Framerate lower threshold</source>
        <translation>フレームレートの下限</translation>
    </message>
    <message>
        <source>USB Quality</source>
        <translation>USB MJPEG 画質</translation>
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
