#include "engine/kinds/SystemTableGuard.h"

#include "engine/core/TextHelpers.h"

namespace dbc {

std::string GuardedSystemTableUpdate(const TSystemTableGuard& guard, const std::vector<std::string>& updates,
                                     const std::function<std::string(const std::string&)>& quote) {
    std::string s = std::string("EXECUTE BLOCK AS") + CRLF;
    if (!guard.NewType.empty()) s += "DECLARE VARIABLE V " + guard.NewType + ";" + CRLF;
    s += std::string("DECLARE VARIABLE N DATE;") + CRLF + "BEGIN" + CRLF;
    for (const TGuardedColumn& g : guard.Columns) {
        const std::string table = quote(g.Table), column = quote(g.Column);
        if (!guard.NewType.empty())
            s += "  FOR SELECT CAST(" + column + " AS " + guard.NewType + ") FROM " + table + " INTO :V DO N = NULL;" +
                 CRLF;
        // 2.x has no exception without a name: the failed conversion of the
        // reason is what the log shows (a text this long reads whole only in
        // the error of a DATE).
        if (guard.NotNull)
            s += "  IF (EXISTS(SELECT 1 FROM " + table + " WHERE " + column + " IS NULL)) THEN" + CRLF +
                 "    N = CAST(" +
                 QuoteLiteral("Cannot make field " + g.Column + " of table " + g.Table +
                              " NOT NULL because there are NULLs present") +
                 " AS DATE);" + CRLF;
    }
    for (const std::string& u : updates)
        s += "  " + ReplaceAll(TrimRight(u), CRLF, std::string(CRLF) + "  ") + ";" + CRLF;
    return s + "END";
}

}  // namespace dbc
