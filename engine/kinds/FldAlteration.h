#pragma once
// TFldAlteration: the field alteration pass. For every column both sides have
// with a different definition it writes the statements that change the live
// column into the master's shape: ALTER TABLE ... ALTER COLUMN where the server
// can, direct system-table updates where it cannot, each risky update paired
// with a warning line, and a comment naming what it will not attempt.

#include <string>
#include <vector>

namespace dbc {

class TCompareContext;
class TFldData;
class TStatement;
class TTblData;

class TFldAlteration {
public:
    static void AlterFields(TCompareContext& c);

private:
    TFldAlteration(TCompareContext& c, TTblData& masterTable, TFldData& M, TFldData& T);
    // The rules in their order; each writes what its difference needs.
    void Alter();
    bool LengthOnly() const;
    void TypeRule();
    void TypeChange();
    void DomainReplacement();
    void ExpressionChange();
    void LengthChange();
    void CharsetChange();
    void CollationRule();
    void BlobRule();
    void NullabilityRule();
    void DomainAgainstPlainRule();
    void TypeAlteration();
    void SystemTableConversion();
    void PlainTypeConversion();
    void NumericScaleAndPrecision(std::vector<std::string>& updates) const;
    void ArrayBoundsConversion(std::vector<std::string>& updates);
    void DefaultChange();
    // The server lets no statement change a system table.
    bool StatementsOnly() const;
    // The server's system-table updates of a column are guarded by an
    // EXECUTE BLOCK that reads the column's values first.
    bool GuardedServer() const;
    // The system-table updates of this column as one statement, run only when
    // every value reads as newType (when given) and, for notNull, none is NULL.
    TStatement* GuardedUpdate(const std::vector<std::string>& updates, const std::string& newType, bool notNull);
    // The change by statements that keep the rows: in place where the server
    // converts every value, else through a copy of the values.
    void StatementConversion();
    TStatement* CopyThroughTemporary(const std::string& type);
    // NOT NULL on the column, as the server takes it.
    TStatement* SetNotNull();
    void DropLeftoverTemporary();

    TStatement* Statement(const std::string& text);
    void Comment(const std::string& text);
    TStatement* CommentStatement(const std::string& text);
    void Warn(const std::string& text, TStatement* st);
    // Says before the statement that changes the column's values what the
    // change costs them, when it costs any.
    void WarnValueLoss(TStatement* st);
    void RecreateViews();
    std::string Q(const std::string& ident) const;
    std::string Tag() const;  // "/TABLE(COLUMN)/"
    // "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE ..." in its two spellings.
    std::string Selector() const;
    std::string SpacedSelector() const;
    bool OldServer() const;

    TCompareContext& c;
    TTblData& fTable;
    TFldData& M;
    TFldData& T;
    const std::string fTableName;
    const std::string fColumn;
    bool fADC;
    TStatement* fLast = nullptr;
    bool fConverted = false;  // the Firebird 3 conversion is written once per column

public:
    // Whether this alteration wrote a length, computed-column or nullability change.
    bool fNeedsBlank = false;
    // Whether the column was built anew by a copy of its values.
    bool fRebuilt = false;
};

}  // namespace dbc
