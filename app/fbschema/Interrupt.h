#pragma once
// Ctrl-C and SIGTERM while fbschema works. Reading and writing scripts change
// no database, so a signal then ends the program at once. While statements
// run, a signal lets the current one finish (committed, or rolled back by its
// own failure) and stops the script before the next; a second signal ends the
// program at once, and the server rolls back what was under way.
//
// The Firebird client library catches both signals itself and answers them
// by closing every connection, after which each statement left fails and the
// executor tries to reconnect for a minute; the guard refuses that shutdown.

namespace fbschema {

class TInterruptGuard {
public:
    TInterruptGuard();
    ~TInterruptGuard();  // the handlers that were there before
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

    // From now on a first signal waits for the current statement.
    void StatementsRun();
    // A signal came while statements ran.
    static bool Interrupted();
};

}  // namespace fbschema
