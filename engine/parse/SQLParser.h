#pragma once
// TCustomSQLParser: what every SQL dialect's parser shares; here, the
// operations that record dependency links and the structural linking that
// needs no body text (indices, constraints, foreign keys, grants).

#include <string>

#include "engine/core/Options.h"
#include "engine/parse/CustomParser.h"

namespace dbc {

class TCustomSQLParser : public TCustomParser {
public:
    explicit TCustomSQLParser(TStructureExtractor* aExtractor) : TCustomParser(aExtractor) {}
    std::string ClassName() const override { return "TCustomSQLParser"; }

    TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }

    // Records that obj uses `used`, optionally through one named field; a pair
    // is linked once.
    void LinkDependObj(TDbObj* obj, TDbObj* used, const std::string& fieldName);
    // Records that obj uses the object of that name among the given kinds.
    void LinkDepend(TDbObj* obj, const std::string& name, TDbObjectSet kinds);
    // Object lookup by name: table, else view, else stored procedure.
    TDbObj* FindRelation(const std::string& name) const;

    void Link_Depend() override;
    virtual std::string QuoteIdent(const std::string& aIdent) const { return aIdent; }

private:
    TConnectionOptions fConnectionOptions;
};

}  // namespace dbc
