<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ClMenuWidget</name>
    <message>
        <location filename="../../gravik_tool/cl_menu_widget.cpp" line="55"/>
        <source>Please connect the camera with a USB cable.</source>
        <translation>USBケーブルでカメラを接続してください。</translation>
    </message>
</context>
</TS>
