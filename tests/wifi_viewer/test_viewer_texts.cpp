// Every label, button, check box, radio button and list of the window and
// the settings dialog shows its whole text, in English and in Japanese, with
// the program's style sheet and catalogues; and the catalogues' wording.
#include "common/app_startup.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "wifi_viewer/cl_setting_widget.h"
#include "wifi_viewer/wifi_settings.h"
#include "wifi_viewer/wifi_startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTest>
#include <QTranslator>

namespace {

// Widgets smaller than their text needs, by class and text.
QStringList cutTexts(QWidget *top)
{
    QStringList cut;
    // findChildren searches the whole tree below top, so widgets nested in layouts and group boxes
    // are measured too; top itself is not.
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        QString text;
        // Check boxes, radio buttons and push buttons all derive from QAbstractButton, so one cast
        // covers them. A combo box is judged by its current entry only.
        if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            text = combo->currentText();
        // isVisibleTo asks whether the widget would show whenever top does, so hidden widgets,
        // whose sizes the layout need not keep up to date, are passed over.
        if (text.isEmpty() || !widget->isVisibleTo(top))
            continue;
        const QSize hint = widget->sizeHint();
        // Falling short in one direction is enough: a label 80 wide with a hint of 96 is reported
        // even if its height fits.
        if (widget->width() < hint.width() || widget->height() < hint.height())
            cut << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                       .arg(QLatin1String(widget->metaObject()->className()), text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(hint.width())
                       .arg(hint.height());
    }
    return cut;
}

} // namespace

class TestViewerTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initViewerResources();
        switchOffAutoUpdate();
        applyWifiViewerStyle(*qApp, 1.0);
    }

    // Qt Test calls this after each data row, also when a check has ended the row early, so one
    // language never stays installed for the next.
    void cleanup()
    {
        // Only wholeTexts sets the translator; after the other tests the pointer is null and
        // nothing is done.
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
            m_translator = nullptr;
        }
    }

    void wholeTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("start");
        QTest::newRow("en") << "en" << "Start";
        QTest::newRow("ja") << "ja" << QString::fromUtf8("開始");
    }

    void wholeTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, start);
        // Kept in the member because a failing QVERIFY returns at once; cleanup still finds and
        // frees it.
        m_translator = new QTranslator();
        QVERIFY(m_translator->load(QStringLiteral(":/lang/%1").arg(language)));
        // Installed before the window exists, so texts translated while it is being built already
        // come from this catalogue.
        QCoreApplication::installTranslator(m_translator);

        storeChoice("1920x1080", 5, 0);
        ClStreamWidget window;
        window.initialize();
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // In the Japanese row this proves the catalogue is in use; otherwise the size checks could
        // pass on untranslated texts.
        QCOMPARE(window.startStopButton()->text(), start);
        QStringList cut = cutTexts(&window);
        // The texts are measured again in the streaming state, and the findings are appended so
        // that one failure lists them all.
        window.setStreamState(ClStreamWidget::STATE_STREAMING);
        cut += cutTexts(&window);

        ClSettingWidget *dialog = window.settingWidget();
        dialog->slotInitialize();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        cut += cutTexts(dialog);
        // Closed before the final check, which returns from the function when it fails.
        dialog->reject();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The English wording the catalogue gives, where it differs from the source texts.
    void englishCatalogue_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("address") << "ClStreamWidget" << "Ip Address" << "IP Address";
        QTest::newRow("MJPEG") << "ClStreamWidget" << "MJPEG is not supported yet."
                               << "The camera does not support MJPEG.";
        QTest::newRow("resolution") << "ClStreamWidget" << "The resolution is not supported"
                                    << "The resolution is not supported.";
        QTest::newRow("parameter") << "ClStreamWidget" << "An error occurred. Please check the parameter"
                                   << "An error occurred. Please check your network connectivity.";
        QTest::newRow("display") << "ClSettingWidget" << "Display Frame rate" << "Display frame rate in the title bar";
        QTest::newRow("bitrate") << "ClSettingWidget" << "WiFi Bitrate" << "WiFi H.264 Bitrate";
        QTest::newRow("quality") << "ClSettingWidget" << "WiFi Quality" << "WiFi MJPEG Quality";
    }

    void englishCatalogue()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, shown);
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(":/lang/en")));
        // The catalogue is asked directly, without being installed. A missing entry gives an empty
        // string, which fails the comparison.
        QCOMPARE(english.translate(context.toLatin1(), source.toLatin1()), shown);
    }

    // The Japanese message places the address and the resolution.
    void japaneseResolutionMessage()
    {
        QTranslator japanese;
        QVERIFY(japanese.load(QStringLiteral(":/lang/ja")));
        const QString text = japanese.translate("ClStreamWidget", "The resolution is not supported");
        QVERIFY(text.contains("%1") && text.contains("%2"));
    }

    void styleSheetSizes_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("other");
        QTest::newRow("96 dpi") << 1.0 << 18 << 15;
        // 18 * 1.5 is 27 exactly, but 15 * 1.5 is 22.5: expecting 22 tells cutting from rounding,
        // which would give 23.
        QTest::newRow("144 dpi") << 1.5 << 27 << 22;
    }

    // Push buttons and the other widgets' font sizes, scaled and cut to whole pixels.
    void styleSheetSizes()
    {
        QFETCH(double, scale);
        QFETCH(int, button);
        QFETCH(int, other);
        const QString sheet = wifiViewerStyleSheet(scale);
        // The brace must follow the class name directly, so a rule such as QLabel:disabled{...} is
        // not taken, and [^}]* keeps the search for font-size inside one rule.
        const QRegularExpression size(QStringLiteral("(Q[A-Za-z]+)\\{[^}]*font-size:\\s*(\\d+)px"));
        QMap<QString, int> sizes;
        for (auto it = size.globalMatch(sheet); it.hasNext();) {
            const auto match = it.next();
            // A later rule for the same class replaces the earlier size, as it would in the style
            // sheet.
            sizes.insert(match.captured(1), match.captured(2).toInt());
        }
        // QMap returns its keys sorted, so the order of the rules in the sheet does not matter,
        // but an extra or missing class fails.
        QCOMPARE(sizes.keys(), (QStringList{"QCheckBox", "QComboBox", "QLabel", "QLineEdit", "QListView", "QPushButton",
                                           "QRadioButton", "QSpinBox"}));
        for (auto it = sizes.begin(); it != sizes.end(); ++it)
            QCOMPARE(it.value(), it.key() == QLatin1String("QPushButton") ? button : other);
        QVERIFY(sheet.contains(QStringLiteral("QComboBox:disabled{color:#787878;}")));
        QVERIFY(sheet.contains(QStringLiteral("QLabel:disabled{color:#787878;}")));
        QVERIFY(sheet.contains(QStringLiteral("QMessageBox{background-color:#44494d;}")));
    }

    // At 144 dots per inch (run with QT_FONT_DPI=144) the bar's sizes scale by 1.5.
    void scaledWindow()
    {
        // Qt reads the variable when the application starts, so it must come from the environment;
        // unset, it reads as 0 and the test is skipped.
        if (qEnvironmentVariableIntValue("QT_FONT_DPI") != 144)
            QSKIP("runs at 144 dots per inch only");
        ClStreamWidget window;
        window.initialize();
        QCOMPARE(window.scale(), 1.5);
        QCOMPARE(window.addressEdit()->size(), QSize(225, 25));
        // 210 is 140 * 1.5, as the address field's width of 225 is 150 * 1.5.
        QCOMPARE(window.resolutionCombo()->width(), 210);
        QCOMPARE(window.startStopButton()->width(), 210);
        QVERIFY(window.startStopButton()->height() >= 60);
    }

private:
    // Has no parent object: wholeTexts creates it and cleanup deletes it, leaving null between
    // tests.
    QTranslator *m_translator = nullptr;
};

// The macro creates the QApplication before the test object runs, so qApp is valid in
// initTestCase.
QTEST_MAIN(TestViewerTexts)
#include "test_viewer_texts.moc"
