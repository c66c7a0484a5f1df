// Collects what a stream decoder reports, on the test's thread (queued connections).
#pragma once

#include "wifi_viewer/cl_av_image.h"

#include <QList>
#include <QObject>
#include <QSize>

class ClStreamDecoder;

class StreamCollector : public QObject {
public:
    explicit StreamCollector(ClStreamDecoder *decoder);

    // Waits (processing events) until at least count pictures arrived; false after timeoutMs.
    bool waitForPictures(int count, int timeoutMs = 15000);

    QList<ClAvImage> pictures;     // the first few pictures in full
    QList<QSize> sizes;            // the size of every picture, in order
    QList<QSize> resolutionChanges;
    int errors = 0;

    static constexpr int kKeptPictures = 8;
};
