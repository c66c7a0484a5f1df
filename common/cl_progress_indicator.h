// The busy indicator pages lay over their content: an optional text beside a
// circle image that turns once a second while the owner waits.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;

class ClIndicatorAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    explicit ClIndicatorAnimation(QObject *parent = nullptr);

signals:
    void sigUpdate(QPixmap clPix);

protected:
    void updateCurrentValue(const QVariant &value) override;

private:
    QImage m_source;
};

class ClProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ClProgressIndicator(const QString &text = QString(), QWidget *parent = nullptr);

    // true: stop turning and hide; false: turn endlessly from 0 and show.
    void setStopped(bool stopped);

    ClIndicatorAnimation *animation() const { return m_animation; }

public slots:
    void slotAnimUpdate(QPixmap clNewPixmap);

private:
    QLabel *m_imageLabel = nullptr;
    ClIndicatorAnimation *m_animation = nullptr;
};
