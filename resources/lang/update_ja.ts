<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClIMDownload</name>
    <message>
        <source>There are new Software.
Version up?</source>
        <translation>ソフトウェアが更新されています。
更新しますか？</translation>
    </message>
    <message>
        <source>The tool has the latest version.</source>
        <translation>現在のソフトウェアは最新です。</translation>
    </message>
</context>
</TS>
