// The backend-neutral entry points: each goes to the linux or the sim backend.
#include "platform/devices/devices.h"

#include "platform/backend.h"
#include "platform/devices/devices_seam.h"
#include "platform/ks/ks_linux.h"
#include "platform/ks/ks_sim.h"

#include <QFile>

namespace platform {

QList<VideoInput> videoInputs()
{
    if (useSim())
        return simVideoInputs(simFolder());
    return linuxVideoInputs(QStringLiteral("/sys"), QStringLiteral("/dev"), queryV4l2Caps);
}

KsCaptureFilter *bindCaptureFilter(const VideoInput &input)
{
    if (input.node.isEmpty())
        return nullptr;
    // The encoded bytes need a local of their own: constData() points into them, and they must
    // last until the open call returns.
    const QByteArray node = QFile::encodeName(input.node);
    return useSim() ? ks_sim_open_filter(node.constData()) : ks_linux_open_filter(node.constData());
}

bool limitCalls(KsCaptureFilter *filter, int ms)
{
    // A negative ms becomes 0, a bound at the present moment. Passed on as it is, it would lift
    // the limit in the linux backend, which reads a negative value as no limit.
    const long bound = qMax(ms, 0);
    return (useSim() ? ks_sim_limit_calls(filter, bound) : ks_linux_limit_calls(filter, bound)) == 0;
}

} // namespace platform
