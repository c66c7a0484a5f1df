// A combo box that reports when it gains or loses the keyboard focus.
#pragma once

#include <QComboBox>
#include <QFocusEvent>

class MyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit MyComboBox(QWidget *parent = nullptr) : QComboBox(parent) {}

signals:
    void focused(bool bFocused);

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QComboBox::focusInEvent(event);
        emit focused(true);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QComboBox::focusOutEvent(event);
        emit focused(false);
    }
};
