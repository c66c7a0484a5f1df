// The update description as the updater reads it from the update server.
#include "common/cl_parse_xml_update.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    ClParseXmlUpdate description;
    if (!description.parse(bytes)) {
        // Entries read before the parser met the fault count too: a half-filled result would let a
        // caller act on part of a refused description.
        fuzz::check(description.fileCount() == 0 && description.removeCount() == 0
                        && description.settingCount() == 0 && description.processList().isEmpty(),
                    "a refused description leaves nothing");
        return 0;
    }
    // Entries of an accepted text are fetched by index, 0 to count - 1, so the index getters run
    // on each one the counts promise.
    for (int i = 0; i < description.fileCount(); ++i) {
        const stFileInfo file = description.fileInfoAt(i);
        fuzz::check(!file.name.isEmpty() && !file.version.isEmpty() && !file.hash.isEmpty(), "a complete file entry");
    }
    for (int i = 0; i < description.removeCount(); ++i)
        fuzz::check(!description.removeInfoAt(i).name.isEmpty(), "a named path to delete");
    // Only the app and the key must be filled; nothing is demanded of the setting's other content.
    for (int i = 0; i < description.settingCount(); ++i) {
        const stSettingInfo setting = description.settingInfoAt(i);
        fuzz::check(!setting.app.isEmpty() && !setting.key.isEmpty(), "a named setting");
    }
    (void)description.appInfo();
    return 0;
}
