/*
 * Queued connections bring the decoder's signals to the collector's own thread, so its lists grow
 * only while that thread processes events, as waitForPictures() does.
 */
#include "tests/wifi_stream/stream_collector.h"

#include "wifi_viewer/cl_stream_decoder.h"

#include <QTest>

#include "tests/peers/test_time.h"

StreamCollector::StreamCollector(ClStreamDecoder *decoder)
{
    connect(decoder, &ClStreamDecoder::sigImage, this, [this](const ClAvImage &image) {
        if (pictures.size() < kKeptPictures)
            pictures.append(image);
        // Recorded even after pictures is full, so a wait can ask for more than kKeptPictures.
        sizes.append(image.image.size());
    }, Qt::QueuedConnection);
    connect(decoder, &ClStreamDecoder::sigChangeResolution, this,
            [this](const QSize &size) { resolutionChanges.append(size); }, Qt::QueuedConnection);
    connect(decoder, &ClStreamDecoder::sigError, this, [this] { ++errors; }, Qt::QueuedConnection);
}

bool StreamCollector::waitForPictures(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return sizes.size() >= count; }, test_time::waitMs(timeoutMs));
}
