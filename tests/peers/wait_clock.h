// Measures a page's waits from the event each follows: the time from the
// link's reply to the page's next request. Make the clock before the page is
// connected to the link: it then stamps a request before the link has it,
// and a reply record before the page sees it, both on the window's thread, so
// a measured wait is never shorter than the page's own. Only the replies to
// this page's requests count: the link also sends the window its
// unplugged and plugged-in notices (a simulated camera on a loaded machine
// can stall past the watcher's patience and come back), and a notice that
// came during a wait would cut the wait short.
#pragma once

#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/cl_uvc_manager.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

class WaitClock {
public:
    ~WaitClock()
    {
        QObject::disconnect(m_sends);
        QObject::disconnect(m_replyStamps);
    }

    WaitClock(ClBaseWidget &page, ClUvcManager &manager)
    {
        m_timer.start();
        m_sends = QObject::connect(&page, &ClBaseWidget::sigSendReqCmd, &m_context, [this](const EL_CMD &cmd) {
            sent << qMakePair(cmd.value(QStringLiteral("METHOD")).toString(), m_timer.elapsed());
        });
        m_replyStamps = QObject::connect(&manager, &ClUvcManager::sigRecvCommand, &m_context,
                                         [this, self = static_cast<const QObject *>(&page)](const EL_CMD &cmd) {
                                             if (commandTag(cmd) == CMD_JSONRPC()
                                                 && cmd.value(QStringLiteral("PAGE")).value<QObject *>() == self)
                                                 m_replies << m_timer.elapsed();
                                         });
    }

    // Milliseconds from the last reply before request `index` to that request.
    qint64 waitBefore(int index)
    {
        const qint64 at = sent.at(index).second;
        qint64 reply = -1;
        for (qint64 time : qAsConst(m_replies))
            if (time <= at)
                reply = time;
        return reply < 0 ? -1 : at - reply;
    }
    qint64 now() const { return m_timer.elapsed(); }
    qint64 lastReply()
    {
        return m_replies.isEmpty() ? -1 : m_replies.last();
    }

    QList<QPair<QString, qint64>> sent;   // method and time of each request

private:
    QObject m_context;
    QMetaObject::Connection m_sends;
    QMetaObject::Connection m_replyStamps;
    QElapsedTimer m_timer;
    QList<qint64> m_replies;
};
