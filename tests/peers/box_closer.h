// Answers the modal message boxes a test provokes: records what each box
// showed (and the page's state at that moment) and presses one of its buttons.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    bool hasWindowIcon = false;
    bool fixedSizeHint = false;
    bool pageStateAtShow = false;  // what the probe returned while the box was open
};

class BoxCloser : public QObject {
public:
    explicit BoxCloser(QMessageBox::StandardButton press = QMessageBox::Ok) : m_press(press)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
        m_timer.start();
    }

    std::function<bool()> probe;  // page state to record while a box is open
    QList<SeenBox> seen;

private:
    void check()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last || !box->isVisible())
            return;
        m_last = box;
        SeenBox s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            s.buttonTexts << button->text();
        s.buttonTexts.sort();
        s.hasWindowIcon = !box->windowIcon().isNull();
        s.fixedSizeHint = box->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
        s.pageStateAtShow = probe ? probe() : false;
        seen << s;
        QAbstractButton *button = box->button(m_press);
        if (!button)
            button = box->buttons().value(0);
        if (button)
            button->click();
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_press;
    QPointer<QMessageBox> m_last;
};
