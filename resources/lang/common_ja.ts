<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClAppCheck</name>
    <message>
        <source>%1 is already running</source>
        <translation>%1 は既に起動しています。</translation>
    </message>
    <message>
        <source>Unable to initialize %1</source>
        <translation>%1 を初期化できません。</translation>
    </message>
    <message>
        <source>Unable to start because another user is running %1</source>
        <translation>別のユーザーが %1 を実行中のため、起動できません。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Next</source>
        <translation>次へ&gt;</translation>
    </message>
    <message>
        <source>WiFi(ST) Setting</source>
        <translation>WiFiステーション設定</translation>
    </message>
    <message>
        <source>No reply error</source>
        <translation>カメラからの応答がありません。
電源を入れ直してください。</translation>
    </message>
    <message>
        <source>An error occurred in the camera. 
Please cycle the power of the camera.</source>
        <translation>カメラでエラーが発生しました。
カメラの電源を入れ直してください。</translation>
    </message>
    <message>
        <source>An error occurred in the camera. 
Please confirm the parameters.</source>
        <translation>カメラでエラーが発生しました。
パラメーターを確認してください。</translation>
    </message>
    <message>
        <source>It gave a %1.</source>
        <translation>%1 を設定しました。</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>不明なエラーです。</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Morvu Gravik Tool</source>
        <translation>Morvu Gravik Tool</translation>
    </message>
    <message>
        <source>Station Mode</source>
        <translation>ステーションモード</translation>
    </message>
    <message>
        <source>Access Point Mode</source>
        <translation>アクセスポイントモード</translation>
    </message>
    <message>
        <source>Connecting Cloud</source>
        <translation>クラウド接続モード(録画)</translation>
    </message>
    <message>
        <source>Remote Presence</source>
        <translation>遠隔臨場モード</translation>
    </message>
    <message>
        <source>WebRTC mode</source>
        <translation>音声双方向モード</translation>
    </message>
</context>
</TS>
