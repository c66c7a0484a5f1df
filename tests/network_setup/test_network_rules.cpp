// The network pages' pure rules: the validators of SSID, key and IPv4
// address, the address helpers of the short station write, and the key-mode
// codes and numbers.
#include "common/ipv4_regexp.h"
#include "gravik_tool/pages_network/network_pages.h"

#include <QRegExpValidator>
#include <QtTest>

using namespace netpages;

// QTest::addColumn stores row values by meta-type, so this enum must be declared as one before it
// can serve as a column type.
Q_DECLARE_METATYPE(QValidator::State)

class TestNetworkRules : public QObject {
    Q_OBJECT
private slots:
    void validators_data();
    void validators();
    void ipToHex_data();
    void ipToHex();
    void netmaskToPrefix_data();
    void netmaskToPrefix();
    void keyModes_data();
    void keyModes();
    void securityCodeRows();
};

// Each row carries its own expression, so one test body serves all three. Acceptable means the
// text can be kept, Intermediate that more typing could still complete it, Invalid that no further
// typing can.
void TestNetworkRules::validators_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QValidator::State>("state");

    const QString ssid = SSID_REGEXP, key = KEY_REGEXP, ip = IPV4_REGEXP;
    QTest::newRow("ssid: printable with spaces") << ssid << "Lab 5GHz ~!" << QValidator::Acceptable;
    QTest::newRow("ssid: empty") << ssid << "" << QValidator::Acceptable;
    QTest::newRow("ssid: quotes and backslash") << ssid << "a\"b\\c" << QValidator::Acceptable;
    QTest::newRow("ssid: tab refused") << ssid << "a\tb" << QValidator::Invalid;
    QTest::newRow("ssid: non-ASCII refused") << ssid << QString::fromUtf8("café") << QValidator::Invalid;
    QTest::newRow("key: printable") << key << "p@ss\"w\\rd" << QValidator::Acceptable;
    QTest::newRow("key: space refused") << key << "pass word" << QValidator::Invalid;
    QTest::newRow("key: 63 characters") << key << QString(63, 'k') << QValidator::Acceptable;
    // With the row above this pins the upper limit from both sides: no longer text can match, so
    // the 64th character is Invalid and not Intermediate.
    QTest::newRow("key: 64 characters refused") << key << QString(64, 'k') << QValidator::Invalid;
    QTest::newRow("ip: complete") << ip << "192.168.1.10" << QValidator::Acceptable;
    QTest::newRow("ip: leading zeros") << ip << "010.001.000.255" << QValidator::Acceptable;
    QTest::newRow("ip: last part missing") << ip << "192.168.1." << QValidator::Intermediate;
    QTest::newRow("ip: two parts") << ip << "10.0" << QValidator::Intermediate;
    // Unlike the empty SSID, an empty address is only a beginning: it may be typed on, but it does
    // not count as finished.
    QTest::newRow("ip: empty") << ip << "" << QValidator::Intermediate;
    QTest::newRow("ip: 256 refused") << ip << "192.168.1.256" << QValidator::Invalid;
    QTest::newRow("ip: four digits refused") << ip << "1000.0.0.1" << QValidator::Invalid;
    QTest::newRow("ip: five parts refused") << ip << "1.2.3.4.5" << QValidator::Invalid;
    QTest::newRow("ip: letters refused") << ip << "192.168.a.1" << QValidator::Invalid;
}

void TestNetworkRules::validators()
{
    QFETCH(QString, expression);
    QFETCH(QString, input);
    QFETCH(QValidator::State, state);
    // Braces are needed here: with round brackets the line would declare a function taking a
    // QRegExp. The validator matches the whole input, so "1.2.3.4.5" cannot pass on its first four
    // parts.
    QRegExpValidator validator{QRegExp(expression)};
    // validate() takes the text and the cursor position by non-const reference, so both must be
    // named variables.
    int position = input.size();
    QCOMPARE(validator.validate(input, position), state);
}

// Each part becomes two lowercase hex digits, so 192, 168, 1, 10 gives c0, a8, 01, 0a.
void TestNetworkRules::ipToHex_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hex");
    QTest::newRow("private") << "192.168.1.10" << "c0a8010a";
    QTest::newRow("small parts padded") << "10.0.0.1" << "0a000001";
    // Parts are read as decimal in spite of the leading zero: 010 gives 0a, where an octal reading
    // would give 08.
    QTest::newRow("leading zeros") << "010.001.000.255" << "0a0100ff";
    QTest::newRow("last part missing") << "192.168.1." << "c0a80100";
    QTest::newRow("two parts") << "10.1" << "0a010000";
    QTest::newRow("empty") << "" << "00000000";
}

void TestNetworkRules::ipToHex()
{
    QFETCH(QString, address);
    QFETCH(QString, hex);
    // The namespace must be spelled out, because inside this class the plain name finds the test
    // slot, which takes no arguments.
    QCOMPARE(netpages::ipToHex(address), hex);
}

void TestNetworkRules::netmaskToPrefix_data()
{
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<int>("prefix");
    QTest::newRow("/24") << "255.255.255.0" << 24;
    QTest::newRow("/25") << "255.255.255.128" << 25;
    QTest::newRow("/23") << "255.255.254.0" << 23;
    QTest::newRow("/32") << "255.255.255.255" << 32;
    // 255 adds 8 and 128 adds 1, which makes 9; the walk stops there, so the later 255 adds
    // nothing.
    QTest::newRow("walk ends at the first other part") << "255.128.255.0" << 9;
    QTest::newRow("255.0.255.0") << "255.0.255.0" << 8;
    QTest::newRow("zero") << "0.0.0.0" << 0;
    QTest::newRow("incomplete") << "255.255." << 16;
    // "0255" is not the text "255", so only the first two parts count, 8 each.
    QTest::newRow("text compared, not value") << "255.255.0255.0" << 16;
    QTest::newRow("empty") << "" << 0;
}

void TestNetworkRules::netmaskToPrefix()
{
    QFETCH(QString, netmask);
    QFETCH(int, prefix);
    QCOMPARE(netpages::netmaskToPrefix(netmask), prefix);
}

// -1 stands for a code that gets no number. An empty key is decided before the code is looked at,
// so Auto without a key gives 0, although Auto with a key gives -1.
void TestNetworkRules::keyModes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("number");
    QTest::newRow("no key, WPA2A") << "WPA2A" << "" << 0;
    QTest::newRow("no key, Auto") << "Auto" << "" << 0;
    QTest::newRow("WEP") << "WEP" << "12345" << 0;
    QTest::newRow("WPA1T") << "WPA1T" << "passphrase" << 2;
    QTest::newRow("WPA2T") << "WPA2T" << "passphrase" << 3;
    QTest::newRow("WPA1A") << "WPA1A" << "passphrase" << 4;
    QTest::newRow("WPA2A") << "WPA2A" << "passphrase" << 5;
    QTest::newRow("Auto: left out") << "Auto" << "passphrase" << -1;
    QTest::newRow("translated Auto: left out") << QString::fromUtf8("自動") << "passphrase" << -1;
    QTest::newRow("empty code: left out") << "" << "passphrase" << -1;
    QTest::newRow("case matters") << "wpa2a" << "passphrase" << -1;
}

void TestNetworkRules::keyModes()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(int, number);
    QCOMPARE(stationKeyModeNumber(code, key), number);
}

void TestNetworkRules::securityCodeRows()
{
    // Row 0 belongs to no code in this list, hence the shift by one. Unlisted texts, the empty one
    // included, fall back to row 0.
    const QStringList codes{"WEP", "WPA1T", "WPA2T", "WPA1A", "WPA2A"};
    for (int row = 1; row <= 5; ++row) {
        QCOMPARE(securityCodeForRow(row), codes.at(row - 1));
        QCOMPARE(rowForSecurityCode(codes.at(row - 1)), row);
    }
    QCOMPARE(rowForSecurityCode("Auto"), 0);
    QCOMPARE(rowForSecurityCode(""), 0);
    QCOMPARE(rowForSecurityCode("Open"), 0);
}

// No widget is created here, so an application object without a GUI is enough. The moc include
// below is needed because the Q_OBJECT class sits in a source file.
QTEST_GUILESS_MAIN(TestNetworkRules)
#include "test_network_rules.moc"
