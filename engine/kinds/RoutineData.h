#pragma once
// TRoutineData: what procedures and PSQL functions share as routines with a
// body that others call: a changed routine is altered, never dropped and
// created again; one the target lacks is declared with a body that uses
// nothing first; a body that would block another change is emptied; and every
// real body comes back at the end of the script.

#include "engine/model/DbObj.h"
#include "engine/model/SourceMargins.h"

namespace dbc {

class TRoutineData : public TDbObj {
public:
    using TDbObj::TDbObj;
    std::string ClassName() const override { return "TRoutineData"; }

    // Around the body in the statements that create or alter the routine.
    TSourceMargins Margins;

    bool RestoreBody() const { return fRestoreBody; }
    void SetRestoreBody(bool v);  // also on the counterpart

    // A body that uses nothing and compiles against any signature.
    virtual std::string EmptyBody() const = 0;
    // Takes the empty body, once the routine exists; with GenSQL the altering
    // statement is written and becomes the routine's current definition.
    void AssignEmptyBody(bool GenSQL);

    TSourceMargins* SourceMargins() override { return &Margins; }
    void ProvideFor(TDbObj& user, TDependObj& L) override;
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    void DoBeforeDrop() override;
    // Drops what still uses `used` once its callers were released: dependants
    // other than columns, then the computed columns that read it.
    static void DropRemainingUsers(TDbObj& used);

private:
    bool fRestoreBody = false;
};

}  // namespace dbc
