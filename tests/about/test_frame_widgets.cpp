// The frame classes: the message box's button handling, and the declared
// interface of the frame, caption bars and roll-over button.

#include "common/cl_caption_bar.h"
#include "common/cl_frame_widgets.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

// Exercises the frame classes through their public slots, signals and declared properties. The
// message box turns the text of the clicked button into a result code, first by a direct call to
// its slot and then through exec(), where zero-delay timers act as the user. The other tests set
// properties by name, as a style sheet or a generic caller would, and count the close signals of
// the three caption bars.
class TestFrameWidgets : public QObject
{
    Q_OBJECT

private slots:
    void buttonValue_data();
    void buttonValue();
    void execReturnsThePressedButton();
    void closingEndsWithCancel();
    void rectWidgetProperties();
    void captionBarsEmitClose();
    void rollOverProperties();
};

void TestFrameWidgets::buttonValue_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    // The numbers are the QMessageBox standard button codes, written out so that a change of the
    // returned value shows up; 0x4000 is QMessageBox::Yes.
    QTest::newRow("OK") << "" << "OK" << 0x400;
    QTest::newRow("Yes") << "" << "Yes" << 0x4000;
    QTest::newRow("No") << "" << "No" << 0x10000;
    QTest::newRow("Apply") << "" << "Apply" << 0x2000000;
    QTest::newRow("Cancel") << "" << "Cancel" << 0x400000;
    // Text that matches no known button exactly falls back to Cancel, 0x400000. Letter case and
    // the mnemonic sign both count as differences.
    QTest::newRow("other case") << "" << "yes" << 0x400000;
    QTest::newRow("mnemonic") << "" << "&Yes" << 0x400000;
    QTest::newRow("empty") << "" << "" << 0x400000;
    // Compared with the translations: the translated text counts, not the source.
    QTest::newRow("ja: translated Yes") << "ja" << QString::fromUtf8("はい") << 0x4000;
    QTest::newRow("ja: translated No") << "ja" << QString::fromUtf8("いいえ") << 0x10000;
    // With Japanese installed the English source text is no longer a match and gives Cancel too.
    QTest::newRow("ja: source Yes") << "ja" << "Yes" << 0x400000;
}

void TestFrameWidgets::buttonValue()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(int, value);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(QStringLiteral(":/lang/") + language));
        QCoreApplication::installTranslator(&translator);
    }
    ClMessageBox box;
    QPushButton button(text);
    // The button was never added to the box: its text alone decides the result. The translator
    // stays installed until after this call because the comparison uses the translations in force
    // at that moment.
    box.slotClicked(&button);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(box.result(), value);
}

void TestFrameWidgets::execReturnsThePressedButton()
{
    ClMessageBox box;
    box.setText(QStringLiteral("Replace the file?"));
    box.addButton(QStringLiteral("No"));
    QPushButton *pYes = box.addButton(QStringLiteral("Yes"));
    // A timer of zero fires once exec() runs its event loop, so the click arrives while the box is
    // open.
    QTimer::singleShot(0, pYes, &QPushButton::click);
    // Should the click not end the box, closing it gives Cancel and the comparison fails instead
    // of the test hanging.
    QTimer::singleShot(10000, &box, &ClMessageBox::slotClose); // bound
    QCOMPARE(box.exec(), int(QMessageBox::Yes));
    QVERIFY(!box.isVisible());
}

void TestFrameWidgets::closingEndsWithCancel()
{
    ClMessageBox box;
    box.addButton(QStringLiteral("OK"));
    QTimer::singleShot(0, &box, &ClMessageBox::slotClose);
    QCOMPARE(box.exec(), int(QMessageBox::Cancel));
}

void TestFrameWidgets::rectWidgetProperties()
{
    ClRectWidget frame;
    QPixmap corner(4, 4);
    corner.fill(Qt::red);
    for (const char *name : {"imgTopLeft", "imgTop", "imgTopRight", "imgLeft", "imgCenter", "imgRight",
                             "imgBottomLeft", "imgBottom", "imgBottomRight"}) {
        // setProperty() returns true for a declared property; for an unknown name it adds a
        // dynamic one and returns false, so a misspelt declaration is caught here.
        QVERIFY2(frame.setProperty(name, corner), name);
        QCOMPARE(frame.property(name).value<QPixmap>().size(), QSize(4, 4));
    }
    for (const char *name : {"dragMove", "dragChangeSize", "isMouseEventApp"}) {
        // The three switches start off, and being declared they return a real false, not an
        // invalid value.
        QCOMPARE(frame.property(name), QVariant(false));
        QVERIFY2(frame.setProperty(name, true), name);
        QCOMPARE(frame.property(name), QVariant(true));
    }
    // Drawn from the pieces.
    frame.resize(20, 20);
    // grab() paints the widget without showing it; pixel (10, 10) of the 20 by 20 frame lies in
    // the centre piece.
    const QImage image = frame.grab().toImage();
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
}

void TestFrameWidgets::captionBarsEmitClose()
{
    ClCaptionBar bar(QStringLiteral("Title"));
    ClCaptionBarLogo logoBar;
    ClCaptionBarNoIcon plainBar(QStringLiteral("Title"));
    QSignalSpy barSpy(&bar, &ClCaptionBar::sigClose);
    QSignalSpy logoSpy(&logoBar, &ClCaptionBarLogo::sigClose);
    QSignalSpy plainSpy(&plainBar, &ClCaptionBarNoIcon::sigClose);
    // The three bars are cast to QWidget because the list needs one element type.
    for (QWidget *pBar : {static_cast<QWidget *>(&bar), static_cast<QWidget *>(&logoBar),
                          static_cast<QWidget *>(&plainBar)}) {
        QToolButton *pClose = pBar->findChild<QToolButton *>();
        QVERIFY(pClose);
        pClose->click();
    }
    QCOMPARE(barSpy.size(), 1);
    QCOMPARE(logoSpy.size(), 1);
    QCOMPARE(plainSpy.size(), 1);
}

void TestFrameWidgets::rollOverProperties()
{
    ClRollOverToolBtn button;
    QVERIFY(button.setProperty("opacity", 0.25));
    QCOMPARE(button.property("opacity").toDouble(), 0.25);
    // A value above the range is taken but limited: 3.0 reads back as 1.0.
    QVERIFY(button.setProperty("opacity", 3.0));
    QCOMPARE(button.opacity(), 1.0);
    QPixmap image(8, 8);
    image.fill(Qt::blue);
    QVERIFY(button.setProperty("imgShow", QIcon(image)));
    QVERIFY(!button.imgShow().isNull());
}

QTEST_MAIN(TestFrameWidgets)
#include "test_frame_widgets.moc"
