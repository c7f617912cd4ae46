#pragma once
// TScriptHolder: what the objects of a structure write their statements into
// while a comparison runs. The script holder of the executor (TCustomSQLExec)
// is one; the model knows it only through this, so that it needs nothing of
// the executor.

#include <string>

#include "engine/core/Types.h"
#include "engine/model/ValueLoss.h"
#include "platform/rtl/Classes.h"

namespace dbc {

class TDbObj;
class TStatement;

class TScriptHolder : public TComponent {
public:
    explicit TScriptHolder(TComponent* owner = nullptr) : TComponent(owner) {}
    std::string ClassName() const override { return "TScriptHolder"; }

    TLogNextLineEvent OnLogNextLine;

    // Appends a statement; the text carries no terminator. The result is null
    // when nothing was added (an empty text, a statement refused by a handler).
    virtual TStatement* Add(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                            TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName,
                            const std::string& aTerm) = 0;
    virtual TStatement* AddComment(const std::string& aText) = 0;
    // Attaches to a statement (none: nothing) what it costs a column's values.
    virtual void AddValueLoss(TStatement* st, const TValueLoss& loss) = 0;
    virtual void AddReConnect() = 0;
    // The statement that sets the object's description.
    virtual TStatement* AddDescription(TDbObj* dbObj) = 0;
    virtual void SetCurrentSchema(const std::string& v) = 0;
    // What running the statement writes for each row of a table besides the
    // rows themselves (an index's keys), for the disk check of a run.
    virtual void SetRowWork(TStatement* st, const std::string& table, unsigned bytesPerRow) = 0;
};

}  // namespace dbc
