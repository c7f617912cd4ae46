#pragma once
// A kill or a power cut in the middle of CREATE TABLE leaves the pages the
// engine gave the new table, and their rows in RDB$PAGES (which the engine
// writes outside the statement's transaction), under a relation id that no
// table has: the creation's transaction is dead, so the id goes back to the
// database's counter, and the next table created gets it and the pages with
// it. That table then has no record format and none of its keys can be made
// ("cannot create index"). A table created under the id and dropped at once
// takes the leftover pages with it, and the counter moves past the id.

#include <string>

#include "platform/zeos/ZConnection.h"

class TOrphanPages {
public:
    // Frees the pages a cut creation left, where the next tables created
    // would get them. The number of relation ids freed; -1 (why says it)
    // when they could not be.
    static int Free(zeos::TZConnection& conn, std::string& why);
};
