#pragma once
// The way back from what no rerun can mend: before the first statement of an
// update changes a live database, its file is copied beside it, as
// DATPDV.before-update-20261215-103000.fdb. Only the newest copies are kept,
// so that the copies of many updates do not fill the disk; but the copy taken
// before the first change of an update that has not yet run without a failed
// statement stays until one does, so that days of failing runs never rotate
// away the last copy without their half-applied changes.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

class ESafetyCopy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSafetyCopy {
public:
    // Free bytes on the disk that holds a path.
    using TFreeSpace = std::function<std::uintmax_t(const std::filesystem::path&)>;

    explicit TSafetyCopy(std::filesystem::path database, int keep = 2, TFreeSpace freeSpace = {});

    // A server keeps the database open and writing while it is copied. Begin
    // (ALTER DATABASE BEGIN BACKUP) makes the server send every change to a
    // delta file so the main file holds still; End merges the delta back.
    struct TServerHold {
        std::function<void()> Begin;
        std::function<void()> End;
    };

    // Copies the database (which nobody may have open, or be changing, unless
    // a server holds it still through `hold`) and returns the copy's path; then removes the older copies beyond the
    // number kept. Raises ESafetyCopy, leaving no partial copy behind, when
    // the disk has no room for the copy and for the update after it, or the
    // copy fails.
    std::filesystem::path Make(std::time_t now, const TServerHold* hold = nullptr) const;

    // Copies the database to target as Make does, under a name of the
    // caller's choosing, with no rotation; the same room is asked of the
    // disk that takes the copy.
    void CopyTo(const std::filesystem::path& target, const TServerHold* hold = nullptr) const;

    // Room the update after the copy needs on the same disk beyond the
    // least it is always given (what its statements write, and what is kept
    // free for the store).
    void SetUpdateNeeds(std::uintmax_t bytes) { fUpdateNeeds = bytes; }

    // The copy kept until an update ends without a failed statement, or empty.
    std::filesystem::path KeptCopy() const;
    // The update has run without a failed statement: the kept copy becomes one
    // of the others and rotates with them.
    void UpdateSucceeded() const;

    // A file copied while its server held it still carries the "stalled"
    // backup state, and the engine would look for a delta file beside the
    // copy that does not exist. Returns it to the normal state, as
    // `nbackup -F` does; raises ESafetyCopy when the file is in another state.
    static void FixUpHeldCopy(const std::filesystem::path& copy);

    // The copy's name for a time, in local time.
    std::filesystem::path CopyPath(std::time_t now) const;

private:
    bool IsCopy(const std::filesystem::path& p) const;
    bool IsLeftover(const std::filesystem::path& p) const;
    void RemoveOldCopies(const std::filesystem::path& kept) const;
    void RemoveLeftovers() const;
    std::filesystem::path KeptMark() const;
    // Marks the copy as the one kept; never raises.
    void Keep(const std::filesystem::path& copy) const;

    std::filesystem::path fDatabase;
    int fKeep;
    TFreeSpace fFreeSpace;
    std::uintmax_t fUpdateNeeds = 0;
};
