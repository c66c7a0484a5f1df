// A JPEG reply body as the Wi-Fi viewer's picture receiver decodes it.
#include "fuzz/fuzz_support.h"
#include "wifi_viewer/cl_mjpeg_stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const QImage image = ClMJpegStream::decodePicture(body);
    // Either no picture or one within the receiver's bounds.
    if (!image.isNull()) {
        fuzz::check(image.width() > 0 && image.height() > 0, "a picture has a size");
        fuzz::check(image.width() <= ClMJpegStream::MAX_PICTURE_SIDE
                        && image.height() <= ClMJpegStream::MAX_PICTURE_SIDE,
                    "a picture within the side bound");
    }
    return 0;
}
