<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClAboutWidget</name>
    <message>
        <source>Auto Update</source>
        <translation>起動時に更新を確認する</translation>
    </message>
</context>
</TS>
