#include "engine/extract/BackgroundExtraction.h"

#include <iostream>
#include <system_error>
#include <type_traits>
#include <utility>

#include "engine/extract/IBDBExtract.h"

namespace dbc {

TBackgroundExtraction::TBackgroundExtraction(TIBDBExtract& extract)
    : fExtract(extract),
      fLog(std::move(extract.OnLogNextLine)),
      fError(std::move(extract.OnErrorMessage)),
      fProgress(std::move(extract.OnProgressUpdate)),
      fProgressEx(std::move(extract.OnProgressUpdateEx)),
      fDebug(std::move(extract.OnDebugMessage)),
      fProcessMessages(std::move(extract.OnProcessMessages)) {
    // Only the extraction's thread adds to fHeld until it is joined; the
    // handlers the caller gave run on the caller's thread alone.
    // A handler the caller did not give stays unset: the extraction does
    // work of its own for some (it counts each step's rows for a detailed
    // progress), which nobody would hear.
    auto hold = [this](const auto& given) -> std::decay_t<decltype(given)> {
        if (!given) return nullptr;
        return [this, &given](auto... said) {
            fHeld.push_back([&given, said...] { given(said...); });
        };
    };
    // Unheard errors go to the standard error stream, as they would have.
    auto holdError = [this](const TErrorMessageEvent& given) {
        return [this, &given](TObject* s, const std::string& t) {
            fHeld.push_back([&given, s, t] {
                if (given) given(s, t);
                else std::cerr << t << std::endl;
            });
        };
    };
    extract.OnLogNextLine = hold(fLog);
    extract.OnErrorMessage = holdError(fError);
    extract.OnProgressUpdate = hold(fProgress);
    extract.OnProgressUpdateEx = hold(fProgressEx);
    extract.OnDebugMessage = hold(fDebug);
    // Only the caller's thread may keep a window alive.
    extract.OnProcessMessages = nullptr;
    if (TDBCCustomConnection* c = extract.DBCConnection()) {
        fConnectionLog = std::move(c->OnLogNextLine);
        fConnectionError = std::move(c->OnErrorMessage);
        c->OnLogNextLine = hold(fConnectionLog);
        c->OnErrorMessage = holdError(fConnectionError);
    }
    try {
        fThread = std::thread([this] {
            try {
                fResult = fExtract.ExtractDatabase();
            } catch (...) {
                fThrown = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the extraction runs when its result is asked for.
        fLater = true;
    }
}

TBackgroundExtraction::~TBackgroundExtraction() { Abandon(); }

void TBackgroundExtraction::Wait() {
    if (fThread.joinable()) fThread.join();
    // Handlers given back once: the caller may have set others since.
    if (std::exchange(fGivenBack, true)) return;
    fExtract.OnLogNextLine = fLog;
    fExtract.OnErrorMessage = fError;
    fExtract.OnProgressUpdate = fProgress;
    fExtract.OnProgressUpdateEx = fProgressEx;
    fExtract.OnDebugMessage = fDebug;
    fExtract.OnProcessMessages = fProcessMessages;
    if (TDBCCustomConnection* c = fExtract.DBCConnection()) {
        c->OnLogNextLine = fConnectionLog;
        c->OnErrorMessage = fConnectionError;
    }
}

bool TBackgroundExtraction::Finish() {
    Wait();
    if (std::exchange(fLater, false)) return fExtract.ExtractDatabase();
    std::vector<std::function<void()>> held;
    held.swap(fHeld);
    for (const auto& said : held) said();
    if (fThrown) std::rethrow_exception(std::exchange(fThrown, nullptr));
    return fResult;
}

void TBackgroundExtraction::Abandon() {
    Wait();
    fLater = false;
    fHeld.clear();
}

}  // namespace dbc
