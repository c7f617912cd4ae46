#pragma once
// The engine's shared vocabulary: enumerations (ordinals are binding where values
// are stored or compared by number), sets over them and the event shapes.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/EnumSet.h"

// The run-time library's base classes (platform/rtl/Classes.h); the vocabulary
// only names them, so it needs nothing of the platform.
namespace rtl {
class TObject;
class TComponent;
enum class TOperation;
template <class T>
class TCompRef;
}  // namespace rtl

namespace dbc {

using rtl::TComponent;
using rtl::TCompRef;
using rtl::TObject;
using rtl::TOperation;

enum TDatabaseType {
    dbAbstract, dbInterBase, dbSybaseASA, dbMySQL, dbOracle, dbMSSQL, dbPostgreSQL, dbDB2,
    dbSybaseASE, dbPervasiveSQL, dbMSAccess, dbParadox, dbDBASE, dbCustomOLEDB
};
constexpr size_t kDatabaseTypeCount = 14;

enum TconnectionType {
    cnAbstract, cnIBX, cnFIB, cnIBO, cnADO, cnZEOS, cnBDE, cnDBX, cnAnyDAC, cnUIB, cnODAC,
    cnSAVCL, cnMyDAC, cnPostgresDAC, cnIBDAC
};
constexpr size_t kConnectionTypeCount = 15;

enum TDBCProtocol { ptTCP, ptSPX, ptNamedPipe, ptLocal };

// Sets of these kinds are stored and compared as numbers (bit i is ordinal i):
// a kind added later goes at the end, so that every earlier one keeps its bit.
enum TCmpObjType {
    coDomain, coFunction, coGenerator, coException, coTable, coView, coProcedure, coTrigger,
    coIndex, coRole, coGrant, coRoleGrant, coUserGrant, coObjGrant, coPrimaryKey, coForeignKey,
    coUnique, coCheck, coRule, coDefault, coCtrDefault, coPackage, coDescription, coCollation
};
constexpr size_t kCmpObjTypeCount = 24;

enum TCompareRoleType { crUnknownRole, crMasterRole, crTargetRole };
enum TExtractFromType { efUnknown, efDatabase, efScript };

enum TStatType {
    stConnect, stReconnect, stCreateDb, stSet, stSetBlobFile, st_Commit, stStatement, stComment,
    stProcedure, stTrigger, stSetNames, stCharSet, stSqlDialect, stDescription, stSelect, stInsert,
    stUpdate, stDelete, stExecuteBlock, stPackage
};

enum TDbOperation {
    odbUnknown, odbCreate, odbAlter, odbDrop, odbEmpty, odbRestore, odbEmptyCreate, odbEmptyDrop,
    odbSet, odbCommit, odbComment, odbDescription, odbInsert, odbUpdate, odbDelete
};

enum TParamInOutType { ioUnknown, ioIn, ioOut, ioInout, ioVariadic };
enum TTblOnCommit { tocUnknown, tocDelete, tocPreserve };
enum TUpdateDescriptionType { udSysTables, udDescribe, udComment };
enum TIdentQuoteType { iqAutoQuote, iqNoneQuote, iqSingleQuote, iqDoubleQuote, iqBrackQuote };
enum TdbcEncode { encDefault, encANSI, encUnicode, encUTF8, encUTF7 };
enum TOracleDataType { odUnknown, odSimple, odObject, odVArray, odAsTable, odIsTable };
enum TMySQLProcOptions {
    mpLanguageSql, mpDeterministic, mpNotDeterministic, mpContainsSql, mpNoSql, mpReadsSqlData,
    mpModifiesSqlData, mpSqlSecurityDefiner, mpSqlSecurityInvoker
};
enum TASASQLDialect { asaSybaseSQL, asaTransactSQL };
// Roles, and the logins and users of other dialects, share one class.
enum TUserType { usrRol, usrLgn, usrUsr };

enum TDbObject {
    dboUnknown, dboTable, dboProcedure, dboTrigger, dboFunction, dboException, dboIndex, dboDomain,
    dboView, dboGenerator, dboEvent, dboField, dboParam, dboDatabase, dboConstraint, dboPKey,
    dboFKey, dboUnique, dboCheck, dboReferences, dboCtrDefault, dboRole, dboGrant, dboRule,
    dboDefault, dboPackage, dboPublication, dboSchema, dboOperator, dboOperatorClass,
    dboConversion, dboUser, dboUserGroup, dboValidation, dboExprIndex, dboCount, dboComputed,
    dboDepend, dboPrkList, dboFrkList, dboUnqList, dboChkList, dboDefList, dboRefList, dboIdxList,
    dboExcList, dboRolList, dboGntList, dboCdfList, dboPrcList, dboTrgList, dboFncList,
    dboRulList, dboGnrList, dboPkgList, dboDmnList, dboViwList, dboFldList, dboTblLIst,
    dboPblList, dboOprList, dboOpcList, dboCnvList, dboEvtList, dboUseInList, dboUseOfList,
    // Kinds are written into scripts and statement records by number: a kind
    // added later goes after every earlier one.
    dboCollation,
    // A grantee of Firebird 4 and later: whoever holds the system privilege.
    dboSystemPrivilege
};
constexpr size_t kDbObjectCount = 68;

enum TGrantPrivilege {
    gntAll, gntInsert, gntUpdate, gntDelete, gntSelect, gntExecute, gntReferences, gntConnect,
    gntAlter, gntCreateDatabaseLink, gntCreateSequence, gntCreateSession, gntCreateTrigger,
    gntCreateProcedure, gntCreateType, gntCreateSynonym, gntCreatePublicSynonym, gntDropSynonym,
    gntDropPublicSynonym, gntCreateTable, gntCreateView, gntCreateIndexType, gntCreateRule,
    gntCreateDefault, gntCreateFunction, gntCreateDatabase, gntBackupDatabase, gntBackupLog,
    gntDumpDatabase, gntDumpTransaction, gntViewAnyDatabase, gntTruncateTable,
    gntUpdateStatistics, gntDeleteStatistics, gntUnlimitedTableSpace, gntDropTable, gntDropView,
    gntDropTrigger, gntDropProcedure, gntDropSequence, gntDropType, gntDropIndexType,
    gntForceAnyTransaction,
    // Firebird 3 DDL privileges on every object of one kind: CREATE, ALTER ANY, DROP ANY.
    gntCreate, gntAlterAny, gntDropAny,
    // Firebird 3 USAGE on a generator or an exception.
    gntUsage
};
constexpr size_t kGrantPrivilegeCount = 47;

using TDatabaseSetType = EnumSet<TDatabaseType, kDatabaseTypeCount>;
using TConnectionSetType = EnumSet<TconnectionType, kConnectionTypeCount>;
using TCmpObjSetType = EnumSet<TCmpObjType, kCmpObjTypeCount>;
using TGrantPrivilegeSet = EnumSet<TGrantPrivilege, kGrantPrivilegeCount>;
using TMySqlProcOptionsSet = EnumSet<TMySQLProcOptions, 9>;
using TDbObjectSet = EnumSet<TDbObject, kDbObjectCount>;

// Every property of type TCmpObjSetType defaults to all 24 kinds (16777215).
inline TCmpObjSetType AllCmpObjTypes() { return TCmpObjSetType::All(); }

class TDbObj;
class TStatement;
}  // namespace dbc
namespace db {
class TParam;
}  // namespace db
namespace dbc {

// Event shapes: callbacks bound to an object; the sender comes first.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TLogNextLineEvent = std::function<void(TObject* Sender, const std::string& LogText)>;
using TErrorMessageEvent = std::function<void(TObject* Sender, const std::string& ErrText)>;
using TProgressUpdateEvent = std::function<void(TObject* Sender, int Value, int MaxValue)>;
using TProgressUpdateExEvent =
    std::function<void(TObject* Sender, bool Detailed, const std::string& aText, int Value, int MaxValue)>;
using TLoadScriptEvent = std::function<void(TObject* Sender, const std::string& FileName,
                                            std::vector<std::string>& aScript, bool& Loaded)>;
using TAddStatementEvent = std::function<void(
    TObject* Sender, const std::string& aText, TStatType aTyp, const std::string& aObjName,
    TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName, TStatement*& Statement)>;
using TStatementExecuteEvent = std::function<void(TObject* Sender, int index)>;
using TStatementCreateEvent = std::function<void(TObject* Sender, TStatement*& Statement)>;
using TStatementAddEvent = std::function<void(TStatement* st, bool& Accept)>;
using TGetParamValueEvent = std::function<void(TObject* Sender, db::TParam* Param)>;
using TAcceptObjEvent =
    std::function<void(TObject* Sender, const std::string& aObjName, TDbObject aObjType, bool& Accept)>;
// Lets the user interface handle its pending messages between two objects or
// statements of a long operation; the engine knows no window toolkit.
using TProcessMessagesEvent = std::function<void()>;
using TAccept_ObjEvent = std::function<void(TObject* Sender, TDbObj* aObj, bool& Accept)>;

}  // namespace dbc
