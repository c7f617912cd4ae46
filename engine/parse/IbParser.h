#pragma once
// TIbParser: the InterBase/Firebird parser: its server options and the linking
// of a whole structure after extraction. TIbExParser reads object bodies.

#include <string>

#include "engine/core/Options.h"
#include "engine/parse/SQLParser.h"

namespace dbc {

class TIbParser : public TCustomSQLParser {
public:
    explicit TIbParser(TStructureExtractor* aExtractor);
    std::string ClassName() const override { return "TIbParser"; }

    TIBServerOptions& IBServerOptions() { return fIBServerOptions; }
    std::string QuoteIdent(const std::string& aIdent) const override;

    // Classifies grants, removes indices that duplicate key constraints, links
    // the structure and records which columns and views use which domains.
    void Link_Depend() override;

private:
    void ClassifyGrants();
    void RemoveConstraintIndices();
    void LinkDomainUse();
    TIBServerOptions fIBServerOptions;
};

class TIbExParser : public TIbParser {
public:
    explicit TIbExParser(TStructureExtractor* aExtractor) : TIbParser(aExtractor) {}
    std::string ClassName() const override { return "TIbExParser"; }
};

}  // namespace dbc
