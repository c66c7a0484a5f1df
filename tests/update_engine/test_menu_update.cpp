// The menu page's update wiring: the automatic check at construction follows
// the per-user "AUTO_UPDATE", the About dialog's box writes it, and the info
// button opens the dialog; the updater's progress window in the program's
// style can be read.
#include "common/app_startup.h"
#include "common/cl_about_widget.h"
#include "common/cl_im_download.h"
#include "common/common_resources.h"
#include "common/setting_files.h"
#include "gravik_tool/cl_menu_widget.h"
#include "gravik_tool/gravik_startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace {

double luminance(QRgb rgb)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// The contrast of the text drawn in the widget against its background (the
// colour of its top-left pixel): the pixel that differs most from it is
// taken as the text's colour. 1 means no contrast at all, 21 black on white.
double textContrast(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const double background = luminance(image.pixel(0, 0));
    double most = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixel(x, y));
            if (std::abs(l - background) > std::abs(most - background))
                most = l;
        }
    }
    return (qMax(most, background) + 0.05) / (qMin(most, background) + 0.05);
}

void saveShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("MORVU_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestMenuUpdate : public QObject {
    Q_OBJECT
private slots:
    void automaticCheckFollowsSetting_data();
    void automaticCheckFollowsSetting();
    void aboutDialogWiring();
    void progressTextsReadable_data();
    void progressTextsReadable();
};

void TestMenuUpdate::automaticCheckFollowsSetting_data()
{
    QTest::addColumn<bool>("autoUpdate");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestMenuUpdate::automaticCheckFollowsSetting()
{
    QFETCH(bool, autoUpdate);
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    writeAutoUpdate(autoUpdate);
    ClMenuWidget page(nullptr, 0);
    QCOMPARE(page.updater()->isRunning(), autoUpdate);
    QCOMPARE(page.updater()->lNoDefaultPath, 0);
    if (autoUpdate)
        QCOMPARE(page.updater()->strProductVersion, QStringLiteral("01.04.000"));
    page.updater()->closeUpdate();
}

void TestMenuUpdate::aboutDialogWiring()
{
    writeAutoUpdate(false);
    ClMenuWidget page(nullptr, 0);
    page.infoButton()->click();
    QVERIFY(page.aboutWidget()->isVisible());
    emit page.aboutWidget()->sigUpdateEnabled(true);
    QCOMPARE(readAutoUpdate(), true);
    emit page.aboutWidget()->sigUpdateEnabled(false);
    QCOMPARE(readAutoUpdate(), false);
    page.aboutWidget()->close();
}

void TestMenuUpdate::progressTextsReadable_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Japanese") << "ja";
}

void TestMenuUpdate::progressTextsReadable()
{
    QFETCH(QString, language);
    // As the setting tool starts: its style sheet paints labels white for
    // its dark pages.
    initCommonResources();
    installFontSubstitutes();
    applyApplicationStyle(*qApp, 1.0);
    installTranslatorFor(QStringLiteral(":/lang/%1"), language);
    writeAutoUpdate(false);
    ClMenuWidget page(nullptr, 0);
    page.show();
    ClProgressDialog *dialog = page.updater()->progressDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    saveShot(dialog, QStringLiteral("progress-") + language);

    // The status stands out from the window's background as far as the
    // common rule for body text asks (4.5 to 1).
    auto *status = dialog->findChild<QLabel *>(QStringLiteral("clStatusLabel"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("now Downloading"));
    const double statusContrast = textContrast(status);
    QVERIFY2(statusContrast >= 4.5, qPrintable(QString::number(statusContrast)));
    QPushButton *cancel = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
    qInfo("contrast: status %.1f, Cancel %.1f", statusContrast, textContrast(cancel));
    dialog->close();
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestMenuUpdate)
#include "test_menu_update.moc"
