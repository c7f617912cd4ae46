#pragma once
// TFldData: a column of a table or view, a parameter of a procedure or external
// function, or the data type of a domain.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SharedText.h"
#include "engine/core/SparseText.h"
#include "engine/kinds/DataTypes.h"
#include "engine/model/DbObj.h"
#include "engine/model/ValueLoss.h"

namespace dbc {

class TDmnData;
class TGnrData;

struct TDbArrayBound {
    int LowerBound = 0;
    int UpperBound = 0;
    bool operator==(const TDbArrayBound&) const = default;
};

// What few fields have, kept in a block of its own that a field gets when one
// of these is first set: a structure holds tens of thousands of columns and
// parameters, and these members were a fifth of each.
struct TFldExtras {
    // Part of the data type (AssignDataType copies them).
    TSparseText DomainSchema;
    // The collation a column of a domain names although the domain has it
    // too: no difference, but a column created anew states it as well, so
    // that it reads like the reference's.
    TSparseText RestatedCollation;
    TSparseText BlobSubTypeIdent;
    TSparseText TypeOfTbl;
    TSparseText TypeOfFld;
    std::vector<TDbArrayBound> ArrayBounds;
    // The rest of the field (Assign copies them too).
    long long IdentityStart = 0;  // START WITH of an identity column
    long long IdentityIncrement = 1;
    int FncParameter = 0;
    int IndexSortType = 0;
    int Logged = -1;
    int Compact = -1;
    bool FncByValue = false;
    bool FncByDescriptor = false;
    bool IdentityAlways = false;  // GENERATED ALWAYS (Firebird 4), else BY DEFAULT
};

class TFldData : public TDbObj {
public:
    explicit TFldData(TCustomObjs* aObjs);
    ~TFldData() override;
    std::string ClassName() const override { return "TFldData"; }

    // The members go by size, the widest first: a structure holds tens of
    // thousands of columns and parameters, and the gaps between mixed sizes
    // were a tenth of each.
    TSparseText FDefValue;  // default clause text without the keyword
    // The default clause and the check as the database stores their source
    // ("default 'x'", "check (value > 0)"). Statements that create a column or
    // domain write them back as they are, so the new object's source text reads
    // like the reference's; comparisons use the normalized FDefValue/CheckDef.
    TSparseText DefaultSource;
    TSparseText CheckSource;
    TSharedText DomainName;
    TSharedText OwnName;
    TDbObj* OwnObj = nullptr;  // not owned
    TSharedText CharSet;
    TSparseText CheckDef;
    TSparseText CtrName;
    TSharedText Collation;
    TDBFieldType FieldType = iftUnknown;
    TDBFieldType NumericFieldType = iftUnknown;  // storage type of NUMERIC/DECIMAL
    int FieldLength = 0;
    int CharLength = 0;
    int FldType = 0;  // raw system-table type code
    int Precision = 0;
    int Scale = 0;    // positive number of decimal places
    int Position = 0;
    int PositionTarget = -1;
    int DBPosition = 0;
    int CharSetID = 0;
    int CollationID = 0;
    int BlobSubType = 0;
    int BlobSegSize = 0;
    TParamInOutType InOut = ioUnknown;
    bool Nullable = true;
    bool Exists = false;
    bool Compare = false;
    bool TypeOf = false;
    bool Identity = false;

    // The statements that take the identity of target, an identity column
    // like this one, to this one's options (Firebird 4 alters them in place);
    // empty when no statement can.
    std::vector<std::string> IdentityAlterations(const TFldData& target, const std::string& table) const;

    // A parameter of a procedure is a field of kind dboParam.
    void SetParamKind() { SetObjType(dboParam); }

    // The rare members: the defaults when the field has none of them.
    const TFldExtras& Extras() const { return fExtras ? *fExtras : NoExtras(); }
    // For setting one: the field gets its block when it has none.
    TFldExtras& EditExtras();

    std::string DefValue() const;
    TDmnData* DmnData() const;
    bool Computed() const { return !Body.empty(); }
    bool IsCharType() const;
    std::string DefaultCharSet() const;

    std::string FieldTypeDef() const;
    // FieldTypeDef, and for a CHAR or VARCHAR its character set: a column
    // converted in place without one would land in NONE.
    std::string FieldTypeWithCharSetDef() const;
    std::string TypeDef() const { return TypeDef(false); }
    // With verbatim, the default and check clauses come from their stored sources.
    std::string TypeDef(bool verbatim) const;
    // TypeDef without the default, NOT NULL and check: what the values are,
    // not the rules they are held to. Only a change here reaches the rows.
    std::string ValueTypeDef() const;
    // Name and type as a column definition of a creating statement.
    std::string ColumnDef(bool verbatim) const;
    // "DEFAULT <value>", or the stored default clause when verbatim and known.
    std::string DefaultClause(bool verbatim) const;
    void GetCharsetCollation(int aCharSetID, const std::string& aCharSet, int aCollationID,
                             const std::string& aCollation);
    TDBFieldType FldTypeFromIbType(int ibType) const;
    bool ArrayBoundsDiff(const TFldData& other) const;
    void Assign(const TFldData& src);
    void AssignDataType(const TFldData& src);
    // 1: the target converts into the master without loss, 0: no change,
    // -1: the conversion is not safe.
    static int CompareDataType(const TFldData& master, const TFldData& target);
    // What this column's values lose when it takes to's type (a domain's
    // column, the domain's): none when each value reads back as it was, or
    // when a value that does not fit fails the change instead.
    std::optional<TValueLoss> ValueLossTo(const TFldData& to) const;

    std::string GetCaption() const override { return ObjName; }
    TDbObj* OwnerObj() const override { return OwnObj; }
    std::string OwnerName() const override { return OwnName; }
    std::string DescriptionOwnName() const override;
    bool IsComputed() const override { return Computed(); }
    void ProvideFor(TDbObj& user, TDependObj& L) override;
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    std::string DescriptionDef() const override;
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;
    void DoBeforeCreate() override;
    std::string CreateDef() override;
    std::string DropDef() const override;

protected:
    void AddCreateStatement() override;

private:
    static const TFldExtras& NoExtras();
    void CopyExtras(const TFldData& src, void (*copy)(const TFldExtras& from, TFldExtras& to));
    std::unique_ptr<TFldExtras> fExtras;

    std::string ValueTypeHead(bool verbatim) const;
    std::string CollateClause(bool verbatim) const;
};

// The SQL name of a field type.
const char* FieldTypeName(TDBFieldType t);

// The parameters of a routine as a creating statement writes them: each with
// a character set other than the database's, which the plain definition leaves
// to the comparison switch and which the routine would otherwise lose.
std::string ColumnDefList(const TNamedList<TFldData>& list);

}  // namespace dbc
