// The window the updater shows while it downloads and installs: a logo, a
// status text with three dots that appear one after another, a bar counting
// files, a bar for the bytes of the current file, and a Cancel button that asks
// before it gives up.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>

class QCloseEvent;
class QMessageBox;
class QTimer;

class ClProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ClProgressDialog(QWidget *parent = nullptr);
    ~ClProgressDialog() override;

    // Hides the captions and dots, shows the part bar again and sets both bars
    // to 0; the status text stays as it is.
    void resetView();
    void setLogo(const QPixmap &clPixmap);
    // While busy, the window shows strStatus as its status text, without the
    // part bar and the Cancel button, and the user cannot close it: what runs
    // then cannot be given up. Leaving it brings the previous text and the
    // button back; the program closes the window itself.
    void setBusy(bool bBusy, const QString &strStatus = QString());

signals:
    void sigCancel();

public slots:
    void slotTotalFiles(int lFileCount);
    void slotTotalProgress(int lDownloadedFileCount);
    void slotPartProgress(qlonglong llReceived, qlonglong llTotal);
    void slotChangeView();
    void slotTimerMovie();
    void slotSecondDotMove();
    void slotTherdDotMove();
    void slotEndMove();
    // The Cancel button: asks the quit question and gives up on Ok.
    void slotCloseEvent();
    // Escape and closing the window; refused while busy.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    QFont statusFont() const;

    QProgressBar clTotalBar;
    QProgressBar clPartBar;
    QLabel clLogoLabel;
    QLabel clTotalCaption;
    QLabel clPartCaption;
    QLabel clStatusLabel;
    QLabel clDot1;
    QLabel clDot2;
    QLabel clDot3;
    QWidget *pclCancelButton = nullptr;
    QMessageBox *pclQuitBox = nullptr;
    bool bBusy = false;
    QString strIdleStatus;
    QTimer *pclMovieTimer = nullptr;
};
