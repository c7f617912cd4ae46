#include "app/OrphanPages.h"

namespace {

// The table that takes the leftover pages' id for a moment; a kill before it
// is dropped leaves it for the next run to drop.
const char* const kTaker = "ATUALIZA$ORPHAN_PAGES";

// Whether a relation id at or past the database's counter has pages and no
// table: the id the next creation gets.
bool OrphanAhead(zeos::TZConnection& conn) {
    return zeos::GivesRow(conn,
                          "SELECT FIRST 1 1 FROM RDB$PAGES P WHERE P.RDB$RELATION_ID >= "
                          "(SELECT RDB$RELATION_ID FROM RDB$DATABASE) AND NOT EXISTS "
                          "(SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_ID = P.RDB$RELATION_ID)");
}

}  // namespace

int TOrphanPages::Free(zeos::TZConnection& conn, std::string& why) {
    why.clear();
    try {
        const std::string taker = kTaker;
        if (zeos::GivesRow(conn, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :VALUE", &taker))
            zeos::Execute(conn, "DROP TABLE " + taker);
        int freed = 0;
        // Each creation takes one id: a few cut creations in a row left as
        // many ids; more than that is not a leftover of ours to chase.
        for (; freed < 8 && OrphanAhead(conn); ++freed) {
            zeos::Execute(conn, std::string("CREATE TABLE ") + kTaker + " (X INTEGER)");
            zeos::Execute(conn, std::string("DROP TABLE ") + kTaker);
        }
        return freed;
    } catch (const std::exception& e) {
        why = e.what();
        return -1;
    }
}
