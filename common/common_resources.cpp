#include "common/common_resources.h"

#include <QtGlobal>

// Outside any namespace, as the resource initializer requires.
static void registerCommonResources()
{
    Q_INIT_RESOURCE(common);
}

void initCommonResources()
{
    registerCommonResources();
}
