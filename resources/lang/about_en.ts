<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ClAboutWidget</name>
    <message>
        <source>Auto Update</source>
        <translation>Auto Update</translation>
    </message>
</context>
</TS>
