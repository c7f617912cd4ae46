#pragma once
// TTrgData: a table, view, database or DDL trigger with its body. A trigger
// whose body alone changes is altered; one whose header changes (owner,
// activity, type, events, position) is dropped and created again.

#include <set>
#include <string>
#include <vector>

#include "engine/model/DbObj.h"
#include "engine/model/SourceMargins.h"

namespace dbc {

class TCompareContext;

enum TBefAftType { baUnknown, baBefore, baAfter, baResolve, baFor, baInsteadOf };
enum TInsUpdDelType { iudUnknown, iudInsert, iudUpdate, iudDelete, iudInsUpd, iudSelect };
// What fires a trigger: the rows of its table or view, a database event
// (connect, transaction), or DDL statements (Firebird 3).
enum TTriggerForm { tfTable, tfDatabase, tfDdl };

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* aObjs);
    std::string ClassName() const override { return "TTrgData"; }

    const std::string& OwnName() const { return fOwnName; }
    // Resolves the owner object (a table, else a view of that name) as well.
    void SetOwnName(const std::string& name);
    TDbObj* OwnObj() const { return fOwnObj; }

    bool RestoreBody() const { return fRestoreBody; }
    void SetRestoreBody(bool v);  // also on the counterpart

    std::string SourceBody;
    // Around the body in the statements that create or alter the trigger.
    TSourceMargins Margins;
    std::string CreateBody;  // the body it was created with in this script
    bool Active = true;
    TBefAftType BefAft = baUnknown;
    std::set<TInsUpdDelType> InsUpdDel;
    int Position = 0;
    // As the server stores it; a DDL trigger's holds one bit per event, up to bit 62.
    long long Typ = 0;
    std::string EventType;

    // Firebird 3 marks the type of a DDL trigger with this bit. Its bit 0 is
    // set for AFTER, the other way round from a table trigger's type.
    static constexpr long long kDdlTriggerBit = 0x4000;
    // The type bits of BEFORE ANY DDL STATEMENT: every event the server has
    // or may add, which is not the same as all the events it names today.
    static constexpr long long kAnyDdlStatement = 0x7FFFFFFFFFFFDFFELL;
    TTriggerForm Form() const;
    // The type bit of one DDL event as a statement names it ("CREATE TABLE",
    // "DROP PACKAGE BODY", words upper case and single blanks); 0 when unknown.
    static long long DdlEventBit(const std::string& words);

    // Whether an UPDATE of its table's rows fires it (alone or among other events).
    bool FiresOnUpdate() const;
    // The triggers of `table` in `objs` an UPDATE of its rows would fire at
    // this point of the script: still present, and active.
    static std::vector<TTrgData*> UpdateTriggersOf(const TCustomObjs& objs, const TDbObj& table);
    // Switches the trigger off or on without touching its body.
    void AddActivityStatement(bool active);

    std::string EmptyBody() const { return " AS Declare variable I integer;\r\nBEGIN I = 0; END"; }
    std::string EmptyDef() const override;
    void AssignEmptyBody();

    // Comparison passes.
    static void EmptyBeforeDrop(TCompareContext& c);
    static void DropTriggers(TCompareContext& c);
    static void CreateTriggers(TCompareContext& c);
    static void AlterTriggers(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboTrigger; }
    TDbObj* OwnerObj() const override { return fOwnObj; }
    std::string OwnerName() const override { return fOwnName; }
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    std::string Def() const override;
    std::string CreateDef() override;
    TSourceMargins* SourceMargins() override { return &Margins; }
    std::string DropDef() const override;
    std::string AlterDef() const override;
    std::string SourceDef() const override;
    void DoBeforeDrop() override;

protected:
    void AddCreateStatement() override;

private:
    std::string Header() const;
    std::string DdlEvents() const;
    std::string fOwnName;
    TDbObj* fOwnObj = nullptr;
    bool fRestoreBody = false;
};

}  // namespace dbc
