// Base class of every page of the setting tool: the page's copy of the
// page-state record, the busy spinner over the page, the JSON-RPC request
// builder and counter, the camera error texts, the two message boxes, and the
// request cycle that every page talking to the camera follows.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/el_cmd.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class ClProgressIndicator;
class QHBoxLayout;
class QPushButton;

class ClBaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClBaseWidget(QWidget *parent = nullptr);
    ~ClBaseWidget() override;

    // Stores the record as the page record. Pages override it to fill their
    // widgets and, on pages that read when they open, start their chain.
    virtual bool setAppInfo(stAppInfo appInfo);
    // Raises the spinner; true stops and hides it, false runs it endlessly and shows it.
    virtual void setIndicatorHidden(bool hidden);

public slots:
    virtual void slotStart();

public:
    virtual QWidget *createWidget();
    // The compact JSON-RPC request text for a method; advances the request counter.
    virtual QByteArray makeRequest(QString method);
    // The parameter object of a method, or null for none. Must give the same
    // value on repeated calls for one request.
    virtual QJsonValue requestParams(QString method);

public slots:
    virtual void slotRecvCommand(EL_CMD cmd);
    // Where the main window (and the wizard) deliver records: device events
    // pass on to slotRecvCommand; a reply passes only when it answers a
    // request this page sent since it was last shown and still waits for.
    void slotTakeCommand(EL_CMD cmd);
    virtual void slotBtnBack();
    virtual void slotBtnNext();

public:
    // The message for a camera error code.
    QString errorText(int code);
    // Modal Yes/No question; returns QMessageBox::Yes or QMessageBox::No.
    int askYesNo(QString text);
    // Modal box with one Ok button, titled with the page's window title.
    void showMessage(QString text, QMessageBox::Icon icon);

    // Stops the timers of a running request cycle, so nothing more is sent
    // from this page (for when the page is left), forgets the requests in
    // flight, and returns the page to its idle state: spinner stopped,
    // controls as the page's state allows.
    virtual void stopPendingRequests();
    // The page is being shown: replies to requests it sent before are no
    // longer its own, and nothing it had scheduled runs. Called by whoever
    // shows the page, before setAppInfo.
    void beginVisit();
    // The id of the last request built.
    int requestCounter() const { return m_requestCounter; }

    // Reads after an accepted write before the page gives up on the camera taking it.
    static constexpr int kReadBackTries = 20;

signals:
    void sigSendReqCmd(EL_CMD cmd);
    void sigBackWidget(stAppInfo stAppInfo);
    void sigNextWidget(stAppInfo stAppInfo);

protected:
    // What one reply record holds.
    enum class ReplyKind {
        Error,     // an object with "error"
        NoAnswer,  // not a JSON object, or an empty one
        Answer     // anything else
    };
    struct Reply {
        ReplyKind kind = ReplyKind::NoAnswer;
        int errorCode = 0;        // "code" of the error object; 0 when missing
        QString errorMessage;     // "message" of the error object
        QJsonObject object;       // the whole top-level object
        QJsonObject result;       // first element of "result" (an object), for answers
        QString method;           // "METHOD" of the record
    };
    static Reply parseReply(const EL_CMD &cmd);
    // The "code" of an error object as an int: a number cut toward zero; 0
    // when missing or not a number.
    static int errorCodeOf(const QJsonValue &code);

    // Request cycle. Start: spinner shown, controls disabled, no-answer
    // counter set, and firstSender run after 100 ms.
    void startRequestCycle(int noAnswerStart, std::function<void()> firstSender);
    // Emits sigSendReqCmd with {"CMD": CMD_JSONRPC, "JSON": makeRequest(method),
    // "METHOD": method, "ID": the request's id, "PAGE": this page}; the link
    // gives the reply the same "METHOD", "ID" and "PAGE".
    void sendRequest(const QString &method);
    // The same for a request text already built with makeRequest.
    void sendRequestText(const QString &method, const QByteArray &text);
    // Whether a reply record is one this page waits for; consumes it.
    virtual bool acceptsReply(const EL_CMD &cmd);
    // Stops the page's pending sender, without touching the page's state.
    void cancelScheduledRequest();
    // The page's visit: changes when the page is shown or left. A page that
    // sends after a modal box checks that its visit is still the one it had
    // before the box.
    int visit() const { return m_visit; }
    // True in the handling of a reply (or a device event) after one of its
    // boxes closed on a visit that had ended meanwhile: the page was left, or
    // left and shown again, while the box was open. Such a handling sends and
    // schedules nothing more (sendRequest and scheduleRequest refuse) and
    // leaves the page's state to the visit now running.
    bool visitEnded() const { return m_handlingEnded; }
    // True between the page being left and shown again: it sends nothing.
    bool pageLeft() const { return m_left; }
    // Runs a sender after a delay on the page's cycle timer (stopped by stopPendingRequests).
    void scheduleRequest(int delayMs, std::function<void()> sender);
    // An empty answer: counts it down; restarts the chain from its first
    // sender after 1000 ms, or, when the counter is used up, shows
    // "No reply error" and restores spinner and controls. True when retrying.
    bool handleNoAnswer();
    // An error: the message first, then spinner hidden and controls enabled.
    void failRequestCycle(const QString &message);
    // Finish: spinner hidden, controls enabled, "It gave a %1." with the
    // page's translated title, then sigNextWidget with the page record.
    void finishRequestCycle(const QString &title);
    // The read-back after an accepted write: `read` runs after delayMs, and
    // again after each readBackAgain, kReadBackTries times in all.
    void startReadBack(int delayMs, std::function<void()> read);
    // The read did not show the write yet: schedules the next one after
    // delayMs and returns true, or returns false when the tries are used up.
    bool readBackAgain(int delayMs);
    // Forgets the tries of an earlier read-back.
    void endReadBack();
    // The button row at the page's foot: Back at the left, the forward button
    // at the right, each 160 by 40 times the page's scale (rounded), and an
    // optional widget centred between them.
    QHBoxLayout *backNextRow(QPushButton *pBack, QPushButton *pForward, QWidget *pMiddle = nullptr);
    // Enables or disables the page's inputs and buttons during a cycle.
    // The base does nothing; pages override it.
    virtual void setControlsEnabled(bool enabled);
    // Lets the page's content hold every whole text in the page's size
    // (pagefit::fitPage). Runs when the page is resized or shown; pages call
    // it after they change which rows they show.
    void fitContent();
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    int noAnswerLeft() const { return m_noAnswerLeft; }
    // True while a sender waits on the cycle timer.
    bool requestScheduled() const { return m_cycleTimer.isActive(); }
    // For tests: the id of the last request built.
    void setRequestCounter(int value) { m_requestCounter = value; }

    stAppInfo m_appInfo;                 // the page record
    double m_scale = 1.0;                // first screen's logical dpi / 96
    ClProgressIndicator *m_indicator;    // busy spinner over the page
    int m_requestCounter = 0;            // id of the last request built

private:
    // A box shown in the handling of a record closed: when the page's visit
    // changed while it was open, the rest of the handling is of an ended visit.
    void noteVisitAfterBox(int shownVisit);

    // Timings of the request cycle.
    static constexpr int kFirstSendDelayMs = 100;
    static constexpr int kRetryDelayMs = 1000;

    QTimer m_cycleTimer;
    std::function<void()> m_pendingSender;
    std::function<void()> m_firstSender;
    int m_noAnswerLeft = 0;
    std::function<void()> m_readBackSender;
    int m_readBackLeft = 0;   // read-backs still allowed
    QSet<int> m_awaitedIds;   // ids of this visit's requests not answered yet
    int m_visit = 0;
    bool m_inHandling = false;    // a record is being handled (slotTakeCommand)
    bool m_handlingEnded = false; // ... and a box of it outlived its visit
    bool m_left = false;      // left by whoever showed it, not shown again yet
};
