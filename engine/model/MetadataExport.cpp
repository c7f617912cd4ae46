// The metadata script of a structure: the whole structure, one table with its
// dependants, and the per-object files of a support folder.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "engine/core/TextHelpers.h"
#include "engine/model/Objs.h"
#include "platform/rtl/TextEncoding.h"

namespace dbc {

namespace {

// An exported script is run by someone else, later, anywhere: it must never
// write system tables. For the export's duration a structure set up to do so
// writes the statement its server understands, and gets its mode back after.
class TExportDescriptionMode {
public:
    explicit TExportDescriptionMode(TCustomObjs& objs)
        : fOptions(objs.IBServerOptions().IBCompareOptions), fSaved(fOptions.UpdateDescriptionMode) {
        if (objs.DatabaseType() != dbInterBase || fSaved != udSysTables) return;
        fOptions.UpdateDescriptionMode =
            TakesCommentOn(objs.IBServerOptions().SQLServerVersion) ? udComment : udDescribe;
    }
    ~TExportDescriptionMode() { fOptions.UpdateDescriptionMode = fSaved; }
    TExportDescriptionMode(const TExportDescriptionMode&) = delete;
    TExportDescriptionMode& operator=(const TExportDescriptionMode&) = delete;

private:
    TIBCompareOptions& fOptions;
    TUpdateDescriptionType fSaved;
};

const char* KindWord(const TDbObj& obj) {
    switch (obj.CollectionKind()) {
        case dboProcedure: return "procedure";
        case dboView: return "view";
        case dboTrigger: return "trigger";
        case dboTable: return "table";
        case dboIndex: return "index";
        case dboDomain: return "domain";
        case dboRole: return "role";
        case dboGrant: return "grant";
        case dboFunction: return "udf";
        case dboException: return "exception";
        case dboConstraint: return "constraint";
        case dboGenerator: return "generator";
        case dboDatabase: return "database";
        case dboCollation: return "collation";
        case dboPackage: return "package";
        default: return "event";
    }
}

// A quoted name may hold any character: one that would lead the file out of
// its folder, or make no valid file name, becomes "_".
std::string FileNamePart(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return name;
}

// The objects of `list` in the order the server made them, where it numbers
// them (views), else in list order: isql lists views that way, and a rebuilt
// database then lists them alike.
std::vector<TDbObj*> InOrderOfCreation(const TObjList& list) {
    std::vector<TDbObj*> objs;
    objs.reserve(static_cast<size_t>(list.Count()));
    for (const auto& e : list) objs.push_back(e.Obj.get());
    std::stable_sort(objs.begin(), objs.end(), [](const TDbObj* a, const TDbObj* b) { return a->ObjID < b->ObjID; });
    return objs;
}

// The objects of `list`, each after the objects of the same list it reads
// (through its own links or those of its columns), otherwise in list order:
// a view over a view, a computed column reading another table. A cycle, which
// no server would accept anyway, is cut where it closes.
std::vector<TDbObj*> UsersAfterUsed(const std::vector<TDbObj*>& list) {
    enum TMark : char { mNew, mOpen, mDone };
    std::unordered_map<const TDbObj*, TMark> marks;
    marks.reserve(list.size());
    for (TDbObj* o : list) marks.emplace(o, mNew);
    std::vector<TDbObj*> order;
    order.reserve(marks.size());
    auto visit = [&](auto& self, TDbObj* obj) -> void {
        const auto it = marks.find(obj);
        if (it == marks.end() || it->second != mNew) return;
        it->second = mOpen;
        auto follow = [&](const TDbObj& from) {
            for (const auto& link : from.UseOf()) {
                TDbObj* used = link.Obj->Obj;
                if (used && used->IsField()) used = used->OwnerObj();
                if (used && used != obj) self(self, used);
            }
        };
        follow(*obj);
        for (int i = 0; i < obj->FieldCount(); ++i)
            if (const TDbObj* f = obj->FieldAt(i)) follow(*f);
        it->second = mDone;
        order.push_back(obj);
    };
    for (TDbObj* o : list) visit(visit, o);
    return order;
}

}  // namespace

void TObjs::ExtractScriptHeader(std::vector<std::string>& aScript) {
    const TIBServerOptions& so = IBServerOptions();
    // The engine reads every text through a UTF-8 connection, so that is what
    // the script holds, whatever the database's own character set.
    if (fScriptOptions.DBCharSet && !so.DBCharSetDef().empty())
        aScript.push_back("SET NAMES UTF8" + TermString + CRLF);
    if (fScriptOptions.SQLDialect && (so.SQLDialect == 2 || so.SQLDialect == 3))
        aScript.push_back("SET SQL DIALECT " + IntToStr(so.SQLDialect) + TermString + CRLF);
    if (fScriptOptions.Connect && !ConnectionOptions().DatabaseName.empty()) {
        // Whoever runs the script gives the password to the tool that runs it.
        TConnectionOptions co = ConnectionOptions();
        co.Password.clear();
        aScript.push_back(so.CreateDatabaseDef(co) + TermString + CRLF);
    }
    const TIBDatabaseOptions& db = so.IBDatabaseOptions;
    if (db.ODSMajorVersion > 0)
        aScript.push_back("/* Server Version: " + db.ServerVersion + ".  ODS Version: " +
                          IntToStr(db.ODSMajorVersion) + "." + IntToStr(db.ODSMinorVersion) + ". */" + CRLF);
}

void TObjs::AddDescriptions(std::vector<std::string>& aScript, const TDbObj& obj) const {
    auto add = [&](const TDbObj& o) {
        if (o.Description.empty()) return;
        const std::string d = o.DescriptionDef();
        if (d.empty()) return;
        aScript.push_back(d + TermString);
        aScript.push_back("");
    };
    add(obj);
    for (const TDbObj* part : obj.DescribedParts()) add(*part);
}

void TObjs::SaveObjectFiles(const TDbObj& obj) {
    const std::string base =
        MetadataSaveDir + "/" +
        (MetadataFileBase ? MetadataFileBase(obj, KindWord(obj))
                          : std::string(KindWord(obj)) + "_" +
                                FileNamePart(obj.ObjName.empty() ? obj.ObjKeyDef() : obj.ObjName.str()) + "_");
    static const rtl::TEncoding utf16(rtl::TEncoding::UTF16LE);
    auto save = [&](const std::string& path, const std::string& text) {
        if (text.empty()) return;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        if (f && f << utf16.GetBytes(text) && f.flush()) return;
        ++MetadataSaveErrors;
        MetadataSaveFailures.push_back(path + ": " + std::strerror(errno));
        DoLogNextLine("Cannot write " + path + ": " + std::strerror(errno));
    };
    save(base + "body.sql", obj.Def());
    save(base + "header.sql", obj.EmptyDef());
}

void TObjs::ExtractMetadata() {
    MetaData.clear();
    MetadataSaveErrors = 0;
    MetadataSaveFailures.clear();
    TermString = ";";
    TExportDescriptionMode mode(*this);
    std::vector<std::string>& s = MetaData;
    auto write = [&](TDbObj& obj, const std::string& text, bool blank) {
        if (!MetadataSaveDir.empty()) SaveObjectFiles(obj);
        if (text.empty()) return;
        s.push_back(text + TermString);
        if (blank) s.push_back("");
        AddDescriptions(s, obj);
    };
    auto defs = [&](const TObjList& list, bool blank) {
        for (const auto& e : list) write(*e.Obj, e.Obj->Def(), blank);
    };
    // The server names an unnamed constraint by a counter (INTEG_12) and
    // lists constraints by name: unnamed ones are written in the order their
    // names were given, so that the rebuilt database numbers them in the same
    // order and reads like the original.
    auto creationOrder = [](const TDbObj& c) {
        if (!c.ObjName.empty()) return std::make_pair(false, 0LL);
        size_t digits = c.SysName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(c.SysName[digits - 1]))) --digits;
        const std::string n = c.SysName.substr(digits);
        return std::make_pair(true, n.empty() || n.size() > 18 ? 0LL : std::stoll(n));
    };
    auto constraints = [&](TDbObject type) {
        std::vector<TDbObj*> listed;
        for (const auto& e : Ctr)
            if (e.Obj->ObjType() == type) listed.push_back(e.Obj.get());
        std::stable_sort(listed.begin(), listed.end(),
                         [&](const TDbObj* a, const TDbObj* b) { return creationOrder(*a) < creationOrder(*b); });
        for (TDbObj* one : listed) {
            TDbObj& c = *one;
            if (!MetadataSaveDir.empty()) SaveObjectFiles(c);
            if (!c.ObjName.empty()) s.push_back(c.GenComment(c.ObjName));
            if (!c.SysName.empty()) s.push_back(c.GenComment(c.SysName));
            // A check keeps the text it was written with.
            s.push_back(c.CreateDef() + TermString);
            s.push_back("");
        }
    };

    ExtractScriptHeader(s);
    s.push_back("");
    // The database's own properties (LINGER, SQL SECURITY, the publication),
    // on the database just created, before any table joins the publication.
    defs(Dbs, true);
    s.push_back("");  // schemas: Firebird has none
    // Domains, columns and a character set's default may name a collation of
    // the database's own.
    defs(Col, false);
    for (const auto& [charSet, collation] : CharSetDefaults)
        s.push_back(CharSetDefaultDef(charSet, collation) + TermString);
    if (!Col.Empty() || !CharSetDefaults.empty()) s.push_back("");
    // External functions are declarations; functions with bodies are
    // declared with the procedures below.
    for (const auto& e : Udf)
        if (e.Obj->EmptyDef().empty()) write(*e.Obj, e.Obj->Def(), true);
    s.push_back("");
    defs(Dmn, true);
    // Computed columns, checks and bodies may name exceptions and generators:
    // they go before the tables.
    defs(Exc, true);
    s.push_back("");
    defs(Gnr, false);
    s.push_back("");
    // Computed columns and checks may call functions with bodies: those are
    // declared with a body that reads nothing before the tables, as procedures
    // are before the views, unless their arguments take a column's type.
    std::vector<TDbObj*> earlyFunctions;
    for (const auto& e : Udf)
        if (!e.Obj->EmptyDef().empty() && !e.Obj->EmptyDefReadsTables()) earlyFunctions.push_back(e.Obj.get());
    if (!earlyFunctions.empty()) {
        s.push_back(std::string("SET TERM ^ ;") + CRLF);
        for (TDbObj* f : earlyFunctions) {
            s.push_back(f->EmptyDef() + CRLF + "^");
            s.push_back("");
        }
        s.push_back(std::string("SET TERM ; ^") + CRLF);
    }
    for (TDbObj* t : UsersAfterUsed(InOrderOfCreation(Tbl))) {
        write(*t, t->Def(), true);
        const std::string followUp = t->ScriptFollowUpDef();
        if (followUp.empty()) continue;
        s.push_back(followUp + TermString);
        s.push_back("");
    }
    defs(Idx, false);
    for (TDbObject type : {dboPKey, dboUnique, dboFKey}) constraints(type);

    // Views may select from procedures and procedures from views or from each
    // other: every procedure is declared with a body that reads nothing, then
    // the views, then the real bodies. Checks may call procedures, triggers
    // anything; they come last. One SET TERM frame holds all of it.
    // Functions with bodies go the same way: views and procedures call them
    // and they call procedures.
    std::vector<TDbObj*> routines;
    for (const TObjList* list : {&Udf, &Prc})
        for (const auto& e : *list)
            if (list == &Prc || !e.Obj->EmptyDef().empty()) routines.push_back(e.Obj.get());
    const bool framed = !routines.empty() || !Trg.Empty() || !Pkg.Empty();
    if (framed) {
        s.push_back(std::string("SET TERM ^ ;") + CRLF);
        TermString = std::string(CRLF) + "^";
    }
    // isql commits each definition on its own unless told otherwise, and a
    // commit per routine is most of the time of loading a large script: the
    // declarations and the bodies each go in one transaction, as in isql's
    // own script. The views in between read the declarations, which must be
    // committed by then. Without its own commits isql works in the
    // transaction it opened at the start, which does not see the tables
    // created since: a commit first gives it a fresh one.
    auto oneTransaction = [&](auto&& writeAll) {
        const std::string commit = std::string("COMMIT WORK^") + CRLF;
        const size_t before = s.size();
        s.push_back(commit);
        s.push_back(std::string("SET AUTODDL OFF^") + CRLF);
        writeAll();
        if (s.size() == before + 2) {
            s.resize(before);
            return;
        }
        s.push_back(commit);
        s.push_back(std::string("SET AUTODDL ON^") + CRLF);
    };
    oneTransaction([&] {
        for (TDbObj* r : routines) {
            const std::string empty = r->EmptyDef();
            if (empty.empty() || std::find(earlyFunctions.begin(), earlyFunctions.end(), r) != earlyFunctions.end())
                continue;
            s.push_back(empty + TermString);
            s.push_back("");
        }
    });
    // Package headers declare what views and bodies call; their own bodies may
    // call anything, so they come last, with the comments on their routines.
    for (const auto& e : Pkg) {
        if (!MetadataSaveDir.empty()) SaveObjectFiles(*e.Obj);
        s.push_back(e.Obj->Def() + TermString);
        s.push_back("");
    }
    for (TDbObj* v : UsersAfterUsed(InOrderOfCreation(Viw))) write(*v, v->ScriptDef(), true);
    oneTransaction([&] {
        for (TDbObj* r : routines) write(*r, r->EmptyDef().empty() ? r->Def() : r->AlterDef(), true);
    });
    constraints(dboCheck);
    defs(Trg, true);
    for (const auto& e : Pkg) {
        const std::string body = e.Obj->AlterDef();
        if (!body.empty()) {
            s.push_back(body + TermString);
            s.push_back("");
        }
        AddDescriptions(s, *e.Obj);
    }
    if (framed) {
        s.push_back(std::string("SET TERM ; ^") + CRLF);
        TermString = ";";
    }
    s.push_back("");
    for (TObjList* list : {&Rol, &Gnt}) {
        for (const auto& e : *list) write(*e.Obj, e.Obj->CreateDef(), false);
        s.push_back("");
    }
}

void TObjs::ExtractMetadata(std::vector<std::string>& script) {
    MetaData.clear();
    ExtractMetadata();
    script.insert(script.end(), MetaData.begin(), MetaData.end());
    MetaData.clear();
}

void TObjs::ExtractTable(std::vector<std::string>& aScript, const std::string& aTableName,
                         const TCmpObjSetType& aTableObjs, bool aScriptHeader) {
    TExportDescriptionMode mode(*this);
    TermString = ";";
    TDbObj* table = Tbl.Find(aTableName);
    if (!table) table = Tbl.Find(UpperCase(aTableName));
    if (!table) {
        // The name comes from whoever asks: it must not close the comment.
        std::string name = aTableName;
        for (size_t at = 0; (at = name.find("*/", at)) != std::string::npos;) name.replace(at, 2, "* /");
        aScript.push_back("/* Table \"" + name + "\" not found */");
        return;
    }
    const bool described = aTableObjs.Contains(coDescription);
    const std::string& owner = table->ObjName;
    if (aScriptHeader) ExtractScriptHeader(aScript);
    aScript.push_back(table->Def() + ";" + CRLF);
    if (described) AddDescriptions(aScript, *table);

    const std::pair<TCmpObjType, TDbObject> keys[] = {
        {coPrimaryKey, dboPKey}, {coUnique, dboUnique}, {coForeignKey, dboFKey}, {coCheck, dboCheck}};
    for (const auto& [selected, type] : keys) {
        if (!aTableObjs.Contains(selected)) continue;
        bool first = true;
        for (const auto& e : Ctr) {
            if (e.Obj->ObjType() != type || e.Obj->OwnerName() != owner) continue;
            if (first) aScript.push_back("");
            first = false;
            aScript.push_back(e.Obj->CreateDef() + ";" + CRLF);
        }
    }
    if (aTableObjs.Contains(coIndex)) {
        bool first = true;
        for (const auto& e : Idx) {
            if (e.Obj->OwnerName() != owner) continue;
            if (first) aScript.push_back("");
            first = false;
            aScript.push_back(e.Obj->Def() + ";" + CRLF);
            if (described) AddDescriptions(aScript, *e.Obj);
        }
    }
    if (aTableObjs.Contains(coTrigger)) {
        for (const auto& e : Trg) {
            if (e.Obj->OwnerName() != owner) continue;
            for (const std::string& entry : {std::string(), std::string("SET TERM ^ ;"), std::string(), e.Obj->Def(),
                                             std::string("^"), std::string(), std::string("SET TERM ; ^")})
                aScript.push_back(entry);
            if (described) AddDescriptions(aScript, *e.Obj);
        }
    }
}

}  // namespace dbc
