// The update-server settings file network.xml as the updater reads it.
#include "common/cl_parse_xml_network.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Nothing below depends on whether the text parsed: the getters run on refused or half-read
    // input as well, so the port comparison has to hold for each input.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    ClParseXmlNetwork settings;
    settings.parse(bytes);
    const QNetworkProxy proxy = settings.getProxy();
    fuzz::check(proxy.port() == settings.usProxyPort, "proxy port as read");
    (void)settings.sourceUrl().toString();
    return 0;
}
