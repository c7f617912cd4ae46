#pragma once
// TCompareContext: what a comparison pass of an object kind needs of the
// comparison that runs it: the master and target collections, the script
// holder, the comparison settings, warnings and errors. The comparer
// (TDBComparer) provides it, so that the kinds need nothing of the comparer.

#include <string>

#include "engine/core/Options.h"
#include "engine/core/Types.h"

namespace dbc {

class TCustomObjs;
class TScriptHolder;
class TStatement;

class TCompareContext {
public:
    virtual ~TCompareContext() = default;

    // The collections of the master (the shape wanted) and of the target (the
    // live database); both are set while passes run.
    virtual TCustomObjs* MObjs() const = 0;
    virtual TCustomObjs* TObjs() const = 0;
    virtual TScriptHolder* SQLExec() const = 0;
    virtual TCmpObjSetType CompareObjects() const = 0;
    virtual TDatabaseType DatabaseType() const = 0;
    // Server version, dialect and comparison switches of the script written.
    virtual TIBComparerOptions& IBServerOptions() = 0;
    virtual std::string QuoteIdent(const std::string& ident) const = 0;
    // Records a warning line for the statement it belongs to (or none).
    virtual void AddWarning(const std::string& text, TStatement* statement) = 0;
    virtual void DoErrorMessage(const std::string& text) = 0;
};

// One comparison pass of an object kind.
using TComparePass = void (*)(TCompareContext& c);

}  // namespace dbc
