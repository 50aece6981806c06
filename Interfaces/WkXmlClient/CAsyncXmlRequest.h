// One request to a server. The constructor starts the HTTP request at once;
// its worker thread reports to this object, which turns every report into
// calls of the virtual operations below, in a fixed order:
//
//   non-streaming: OnBegin, then either OnConnected, OnResponse,
//                  OnDisconnected, OnEnd, or an error path
//                  (OnConnectFailed / OnHttpError / OnError) and OnEnd;
//   streaming:     OnBegin, then per connection OnConnected, OnResponse for
//                  each answer, OnDisconnected, and finally OnEnd.
//
// Every virtual operation runs on the request's worker thread, never on the
// creator's. The worker waits until the creator has armed the request, so
// that no report reaches an object whose most-derived constructor has not
// finished.
//
// Lifetime: a request is never deleted with the delete operator. Delete()
// cancels it and waits for its final report (a connection's shut-down);
// Release() cancels it and lets it delete itself after its final report,
// without waiting. Both may be called from inside the request's own
// operations: the deletion then happens when the worker has made its last
// report, instead of waiting for a report that could never come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CXmlClient;
struct WkHttpdBodySource;
struct WkHttpdRequest;
struct WkHttpdResponse;

class CAsyncXmlRequest {
public:
    // Starts the request on the client. body null (or bodyLength 0 with an
    // empty body) makes a GET. Throws CWK_StatusMsg when the request cannot
    // be started; the client is then left as it was. streamedAnswer (for a
    // request that is not streaming): the answer's body goes to
    // OnAnswerStream as it arrives, and OnResponse then gets an empty body.
    CAsyncXmlRequest(CXmlClient *client, const std::string &page, bool streaming, int laterReadTimeoutMs,
                     int reconnectInterval, int receiveMinimum, const char *body, int bodyLength,
                     const char *contentType, const char *boundary, int firstReadTimeoutMs,
                     bool streamedAnswer = false);
    CAsyncXmlRequest(const CAsyncXmlRequest &) = delete;
    CAsyncXmlRequest &operator=(const CAsyncXmlRequest &) = delete;

    // Lets the worker go on. The creator calls it once the object (and the
    // creator's own fields of it) are complete, before handing it on.
    void Arm();

    // Cancels the HTTP request (once); the worker then makes its final report.
    virtual void Disconnect();

    // Cancels the request and deletes it once its worker has made its final
    // report, waiting for that. From inside the request's own operations the
    // deletion is left to the end of the final report instead.
    static void Delete(CAsyncXmlRequest *request);
    // Cancels the request and deletes it without waiting: at once when it
    // has ended, otherwise on its worker after the final report.
    static void Release(CAsyncXmlRequest *request);

    // Waits at most timeoutMs for the final report. True when it came.
    bool WaitEnded(int timeoutMs) const;

    // The root element name of an answer: behind "<?xml", the name after the
    // next "<", up to a space, "/", ">", tab, CR or LF; for the content type
    // "text", the body up to the first space, tab, CR or LF; otherwise empty.
    static std::string RootName(const char *data, int length, const char *contentType);

    bool IsStreaming() const { return m_streaming; }
    bool IsConnected() const { return m_connected.load(); }
    bool IsDisconnectRequested() const { return m_disconnectRequested.load(); }
    bool IsEnded() const;
    bool IsClosing() const;
    bool IsDestroying() const { return m_destroying.load(); }
    const std::string &GetPage() const { return m_page; }
    const std::string &GetDescription() const { return m_description; }
    // The root name of the answer being handled (valid in OnResponse).
    const std::string &GetRootName() const { return m_rootName; }
    // Texts of the report being handled (valid in the error operations).
    std::string GetUserMessage() const;
    std::string GetEnglishMessage() const;
    std::vector<std::string> GetRecentErrors() const;
    // Thread of the last report, or 0 before the first one.
    uint32_t GetWorkerThreadId() const;
    // The request whose report this thread is handling, with the report's
    // code (null outside a report): an answer handler's results belong to it.
    static const CAsyncXmlRequest *Reporting(int *code);

protected:
    // Waits for the final report when the request was not deleted through
    // Delete or Release (only when a derived constructor threw).
    virtual ~CAsyncXmlRequest();

    // For every answer (code 0): body (zero-terminated), length, content type.
    virtual void OnResponse(const char *data, int length, const char *contentType) = 0;
    // A request built with streamedAnswer: the body of a 200 answer of 50
    // bytes or more, read with wk_httpd_body_read while it arrives, before
    // the answer's report (OnBegin, OnConnected, OnResponse with an empty
    // body). A body cut short then reports an error instead of the answer.
    virtual void OnAnswerStream(WkHttpdBodySource *source, const char *contentType)
    {
        (void)source;
        (void)contentType;
    }
    // Before each report of a non-streaming request; when a streaming one starts.
    virtual void OnBegin() {}
    // Once, when the request ends.
    virtual void OnEnd() {}
    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
    // No connection could be made; true means handled (no OnError).
    virtual bool OnConnectFailed() { return false; }
    // The server answered with another status than 200; true means handled.
    virtual bool OnHttpError(int httpStatus)
    {
        (void)httpStatus;
        return false;
    }
    // Every error that the two operations above did not handle.
    virtual void OnError(const WkHttpdResponse *report) { (void)report; }

private:
    static void ReportHandler(void *userValue, const WkHttpdResponse *response);
    static void StreamHandler(void *userValue, WkHttpdBodySource *source, const char *contentType);
    void HandleStream(WkHttpdBodySource *source, const char *contentType);
    void HandleReport(const WkHttpdResponse *response);
    void HandleLiveReport(const WkHttpdResponse *response);
    void HandleNotice(const WkHttpdResponse *response, int *reportState);
    void LogReport(const WkHttpdResponse *response, int reportState);
    void EndRequest(bool live);
    void FinishReport();
    void PrepareDelete();
    void DisconnectLocked();  // m_lock held
    bool InOwnReport() const; // m_lock held

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_armed = false;
    bool m_closing = false;
    bool m_ended = false;
    bool m_inReport = false;
    bool m_deleteWhenEnded = false;
    std::atomic<bool> m_destroying{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_disconnectRequested{false};
    CXmlClient *m_client = nullptr;         // under m_lock; null once ended
    WkHttpdRequest *m_httpRequest = nullptr; // under m_lock; null once ended
    const bool m_streaming;
    std::string m_page;
    std::string m_description;
    std::string m_rootName;       // worker thread only
    std::string m_userMessage;    // under m_lock
    std::string m_englishMessage; // under m_lock
    int m_reportState = 0;        // worker thread only
    std::vector<std::string> m_recentErrors; // under m_lock
    uint32_t m_workerThreadId = 0;           // under m_lock
};

// Deleter for owning holders: deletes through CAsyncXmlRequest::Delete.
struct CAsyncXmlRequestDeleter {
    void operator()(CAsyncXmlRequest *request) const { CAsyncXmlRequest::Delete(request); }
};
template <class T> using CAsyncXmlRequestPtr = std::unique_ptr<T, CAsyncXmlRequestDeleter>;
