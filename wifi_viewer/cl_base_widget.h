// The viewer window's small base: the screen scale and the busy spinner.
#pragma once

#include <QWidget>

class ClProgressIndicator;

class ClBaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClBaseWidget(QWidget *parent = nullptr);

    virtual bool setValue(int value);
    // The base version raises the spinner even when it stops it, and returns true in both cases.
    virtual bool setIndicatorHidden(bool bHidden);
    virtual void moveIndicator(int x, int y);

    double scale() const { return m_scale; }
    ClProgressIndicator *indicator() const { return m_pIndicator; }

public slots:
    virtual void slotStart();

protected:
    virtual QWidget *createWidget();

    double m_scale;
    ClProgressIndicator *m_pIndicator;

private:
    // Private, so an override of setValue() can store here only by calling the base version.
    int m_value = 0;
};
