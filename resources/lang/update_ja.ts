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
    <message>
        <source>Installing the update</source>
        <translation>更新をインストールしています</translation>
    </message>
    <message>
        <source>The update was not installed.
The package is kept here:
%1
To install it by hand, run this command as root:
%2</source>
        <translation>更新はインストールされませんでした。
パッケージの保存場所:
%1
手動でインストールするには、root で次のコマンドを実行してください:
%2</translation>
    </message>
    <message>
        <source>The update was not installed.
Another user could replace the package before the installer reads it: a folder on the way to %1 belongs to another user or is open to others.</source>
        <translation>更新はインストールされませんでした。
インストーラーが読み込む前に、他のユーザーがパッケージを置き換えられる状態です: %1 に至るフォルダーが他のユーザーのものか、他のユーザーに開かれています。</translation>
    </message>
</context>
</TS>
