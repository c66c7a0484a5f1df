// The USB viewer's own page base: the older variant of the setting tool's page
// base that the viewer's window derives from. It keeps the busy indicator
// (which its owner may move), the JSON-RPC request builder and counter, and
// the message box; it has no error-code texts and no question box.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QVariant>
#include <QWidget>

class ClProgressIndicator;

// The command record of the page interface (unused by the viewer's window).
typedef QMap<QString, QVariant> EL_CMD;

// The older, shorter page-state record; the viewer never reads or writes it.
struct stAppInfo {
    QString serialNumber;
    QString firmwareVersion;
};

class ClBaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClBaseWidget(QWidget *parent = nullptr);
    ~ClBaseWidget() override;

    virtual bool setAppInfo(stAppInfo appInfo);
    // Raises the indicator; true stops and hides it, false runs it endlessly and shows it.
    virtual void setIndicatorHidden(bool hidden);
    // Moves the indicator to (x, y) in the widget.
    virtual void moveIndicator(int x, int y);

public slots:
    virtual void slotStart();

public:
    virtual QWidget *createWidget();
    // The compact JSON-RPC request text for a method; advances the request counter.
    virtual QByteArray makeRequest(QString method);
    // The parameter object of a method, or null for none; the same value on repeated calls.
    virtual QJsonValue requestParams(QString method);

public slots:
    virtual void slotRecvCommand(EL_CMD cmd);
    virtual void slotBtnBack();
    virtual void slotBtnNext();

public:
    // Modal box titled with the window's title, one OK button.
    void showMessage(QString text, QMessageBox::Icon icon);

    // The id of the last request built (0 before the first).
    int requestCounter() const { return m_requestCounter; }
    ClProgressIndicator *indicator() const { return m_indicator; }
    double scale() const { return m_scale; }

signals:
    void sigBackWidget(stAppInfo appInfo);
    void sigNextWidget(stAppInfo appInfo);

protected:
    stAppInfo m_appInfo;
    double m_scale = 1.0;              // primary screen's logical dpi / 96
    ClProgressIndicator *m_indicator;  // busy indicator over the window
    int m_requestCounter = 0;          // id of the last request built
};
