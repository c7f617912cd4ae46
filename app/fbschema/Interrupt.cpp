#include "app/fbschema/Interrupt.h"

#include <ibase.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace fbschema {

namespace {

volatile std::sig_atomic_t gSignals = 0;
volatile std::sig_atomic_t gDeferred = 0;
struct sigaction gOldInt, gOldTerm;

void Say(const char* text, size_t size) {
    // Only what a signal handler may call.
    if (::write(2, text, size) < 0) return;
}

extern "C" void OnSignal(int) {
    if (gDeferred && gSignals == 0) {
        gSignals = 1;
        static const char kWaiting[] = "\nfbschema: stopping after the current statement (again to stop at once)\n";
        Say(kWaiting, sizeof kWaiting - 1);
        return;
    }
    static const char kStopped[] = "\nfbschema: interrupted\n";
    Say(kStopped, sizeof kStopped - 1);
    ::_exit(130);
}

int RefuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

}  // namespace

TInterruptGuard::TInterruptGuard() {
    gSignals = 0;
    gDeferred = 0;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // A read or write the signal cuts is taken up again: the statement under
    // way must be able to finish.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &gOldInt);
    sigaction(SIGTERM, &sa, &gOldTerm);
    // The library's own handler, installed before or after this one, calls
    // it as well; the confirmation answer keeps the connections open.
    // Registered once: the library keeps every callback for the process.
    static const bool registered = [] {
        ISC_STATUS_ARRAY status{};
        return fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr) == 0;
    }();
    (void)registered;
}

TInterruptGuard::~TInterruptGuard() {
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
}

void TInterruptGuard::StatementsRun() { gDeferred = 1; }

bool TInterruptGuard::Interrupted() { return gSignals > 0; }

}  // namespace fbschema
