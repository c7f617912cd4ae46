#pragma once
// TBackgroundExtraction: one database's structure read on a thread of its own
// while the caller reads another. What the extraction says (log lines,
// errors, progress, its connection's errors) is held and said afterwards,
// when the caller asks for the result, as if the extraction had run then.

#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/Types.h"

namespace dbc {

class TIBDBExtract;

class TBackgroundExtraction {
public:
    // Starts extract.ExtractDatabase(); until Finish or Abandon, nothing else
    // may use the extract, its structure or its connection.
    explicit TBackgroundExtraction(TIBDBExtract& extract);
    // Abandons an extraction not finished.
    ~TBackgroundExtraction();
    TBackgroundExtraction(const TBackgroundExtraction&) = delete;
    TBackgroundExtraction& operator=(const TBackgroundExtraction&) = delete;

    // Waits for the extraction, then delivers what it said, in order, to the
    // handlers it had, and returns its result (or throws what it threw).
    bool Finish();
    // Waits for the extraction and drops what it said: the caller gave up
    // before it would have started it.
    void Abandon();

private:
    void Wait();
    TIBDBExtract& fExtract;
    // The handlers the extraction had, given back when it ends.
    TLogNextLineEvent fLog, fConnectionLog;
    TErrorMessageEvent fError, fConnectionError;
    TProgressUpdateEvent fProgress;
    TProgressUpdateExEvent fProgressEx;
    TLogNextLineEvent fDebug;
    TProcessMessagesEvent fProcessMessages;
    std::vector<std::function<void()>> fHeld;
    bool fResult = false;
    std::exception_ptr fThrown;
    bool fLater = false;
    bool fGivenBack = false;
    std::thread fThread;
};

}  // namespace dbc
