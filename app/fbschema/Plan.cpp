/*
 * Turns the executor's script into a list of planned statements and words it for people and for
 * JSON. The constructor does the counting on the live database: it fixes kind, operation, loss
 * text and row count for each statement kept, and the other methods read that list without asking
 * the database again. Groups() folds the list into one entry per kind and outcome, on which
 * Summary() and Json() are built. MarkLosses() and Explain() are const but write into the
 * executor's statements through the stored pointers, so the executor must outlive the plan.
 */
#include "app/fbschema/Plan.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"

namespace fbschema {

namespace {

// These words are more than display text: Groups() ranks by them, Explain() builds its lookup keys
// from them and Json() writes them out. A changed word has to be changed in those places too.
std::string KindWord(dbc::TDbObject type) {
    switch (type) {
        case dbc::dboTable: return "table";
        case dbc::dboView: return "view";
        case dbc::dboProcedure: return "procedure";
        case dbc::dboTrigger: return "trigger";
        case dbc::dboFunction: return "function";
        case dbc::dboException: return "exception";
        case dbc::dboIndex: return "index";
        case dbc::dboDomain: return "domain";
        case dbc::dboGenerator: return "generator";
        case dbc::dboField: return "column";
        case dbc::dboParam: return "parameter";
        case dbc::dboDatabase: return "database";
        case dbc::dboPKey: return "primary key";
        case dbc::dboFKey: return "foreign key";
        case dbc::dboUnique: return "unique constraint";
        case dbc::dboCheck: return "check";
        case dbc::dboConstraint: return "constraint";
        case dbc::dboCtrDefault: case dbc::dboDefault: return "default";
        case dbc::dboRole: return "role";
        case dbc::dboGrant: return "grant";
        case dbc::dboPackage: return "package";
        case dbc::dboCollation: return "collation";
        default: return "statement";
    }
}

// Several operations share a word, so a statement that empties a body at creation still counts as
// "create". TablesDropped(), Groups() and Explain() compare against "create", "drop" and "alter"
// literally.
std::string OperationWord(dbc::TDbOperation op) {
    switch (op) {
        case dbc::odbCreate: case dbc::odbEmptyCreate: return "create";
        case dbc::odbDrop: case dbc::odbEmptyDrop: return "drop";
        case dbc::odbDescription: return "describe";
        case dbc::odbInsert: return "insert";
        case dbc::odbUpdate: return "update";
        case dbc::odbDelete: return "delete";
        // A body emptied and written back is an alteration of the routine.
        default: return "alter";
    }
}

// Any count but 1 takes the plural, zero included: 2 with "index" gives "indices", 2 with "foreign
// key" gives "foreign keys".
std::string Plural(const std::string& kind, long long n) {
    if (n == 1) return kind;
    return kind == "index" ? "indices" : kind + "s";
}

// Expects a word that is not empty, since back() is undefined on an empty string. "drop" needs its
// own case for the doubled consonant; "describe" gives "described" and "alter" gives "altered".
std::string PastTense(const std::string& operation) {
    if (operation == "drop") return "dropped";
    if (operation == "recreate") return "recreated";
    if (operation.back() == 'e') return operation + "d";
    return operation + "ed";
}

std::string Rows(long long n) { return n == 1 ? "1 row" : std::to_string(n) + " rows"; }

// Returns the text with its surrounding quotes. Bytes from 0x80 up are copied as they are, so
// UTF-8 input stays UTF-8.
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, pass
    // the test for control characters and index the hex table out of range.
    for (const unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* const hex = "0123456789abcdef";
                    out += std::string("\\u00") + hex[c >> 4] + hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

// Runs count queries while it builds the list, so it needs a live database that still has the
// tables and columns the script is about to drop.
TPlan::TPlan(dbc::TIBSQLExec& exec, const dbc::TObjs& live, const TCount& count) {
    auto quote = [&exec](const std::string& name) { return exec.QuoteObjName(name); };
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        dbc::TStatement* st = exec.GetStatement(i);
        // Statements skipped here are absent from the summary, the losses and the JSON, though
        // Explain() still rewords their comments.
        if (st->Disabled || !dbc::TSQLExec::SentToDatabase(st)) continue;
        TPlannedStatement p{st, KindWord(st->ObjType), st->ObjName, st->OwnName, OperationWord(st->Operation), "", 0};
        std::string why;
        if (st->ObjType == dbc::dboTable && st->Operation == dbc::odbDrop) {
            // As the executor has it: a table that cannot be counted has no
            // rows to lose.
            p.Rows = std::max(dbc::TTblData::CountRows(p.Name, quote(p.Name), count, why), 0LL);
            if (p.Rows > 0) p.Loss = "table " + p.Name + " is dropped with its " + Rows(p.Rows);
        } else if (st->ObjType == dbc::dboField && st->Operation == dbc::odbDrop) {
            // A computed column is written again from its expression.
            const dbc::TDbObj* f = live.GetTableField<dbc::TDbObj>(p.Owner, p.Name);
            // A column the live structure does not know is counted like a stored one, so a
            // possible loss is not passed over in silence.
            if (!f || !f->IsComputed()) {
                p.Rows = count("SELECT COUNT(*) FROM " + quote(p.Owner) + " WHERE " + quote(p.Name) + " IS NOT NULL",
                               why);
                // Zero means every value is null and nothing is lost. A negative count is kept as
                // a loss, with the reason in why: unlike a table, a column that cannot be counted
                // still makes LosesData() true.
                if (p.Rows != 0)
                    p.Loss = "column " + p.Owner + "." + p.Name + " is dropped with " +
                             (p.Rows > 0 ? "the values of " + Rows(p.Rows) : "its values (they could not be counted: " + why + ")");
            }
        }
        for (dbc::TValueLoss& loss : st->ValueLosses) {
            // The count is stored in the statement's own record before Line() is asked for the
            // wording.
            loss.Rows = count(loss.CountQuery, why);
            if (loss.Rows == 0) continue;
            p.Loss += (p.Loss.empty() ? "" : "; ") + loss.Line();
            // The largest count is taken, not the sum, because the same row may lose several
            // values: losses of 5 and 8 rows give 8. Once one count is unknown the result stays
            // -1, whatever the later ones say.
            p.Rows = p.Rows < 0 || loss.Rows < 0 ? -1 : std::max(p.Rows, loss.Rows);
        }
        fStatements.push_back(std::move(p));
    }
}

bool TPlan::LosesData() const {
    return std::any_of(fStatements.begin(), fStatements.end(), [](const auto& p) { return !p.Loss.empty(); });
}

// Names go through a set, so a table dropped by two statements counts once. A table that is
// dropped and created again is included.
int TPlan::TablesDropped() const {
    std::set<std::string> dropped;
    for (const TPlannedStatement& p : fStatements)
        if (p.Statement->ObjType == dbc::dboTable && p.Operation == "drop") dropped.insert(p.Name);
    return static_cast<int>(dropped.size());
}

std::vector<TPlan::TGroup> TPlan::Groups() const {
    // Each object counts once, under what happens to it in the end: dropped
    // and created again, created (and then altered), dropped, altered.
    using TKey = std::tuple<std::string, std::string, std::string>;
    // The maps sort by key, so this vector keeps the order in which objects first appear in the
    // script.
    std::vector<TKey> order;
    std::map<TKey, std::set<std::string>> operations;
    std::map<TKey, std::pair<long long, bool>> rows;
    for (const TPlannedStatement& p : fStatements) {
        const TKey key{p.Kind, p.Owner, p.Name};
        if (operations.find(key) == operations.end()) order.push_back(key);
        operations[key].insert(p.Operation);
        if (p.Loss.empty()) continue;
        // Statements on one object may cost the same rows, so the largest count stands for the
        // object. An unknown count sets the flag and leaves the known maximum alone.
        auto& r = rows[key];
        if (p.Rows < 0) r.second = true;
        else r.first = std::max(r.first, p.Rows);
    }
    std::vector<TGroup> groups;
    for (const TKey& key : order) {
        const std::set<std::string>& ops = operations[key];
        // The fallback for objects with none of the three main operations, such as one that is
        // only described. With several of those, the alphabetically first is taken: "insert"
        // before "update".
        std::string op = *ops.begin();
        // Tested first, because the loop below would report a dropped and created object as merely
        // created. In that loop "create" precedes "alter", so an object created and then altered
        // counts as created.
        if (ops.count("drop") && ops.count("create")) op = "recreate";
        else
            for (const char* first : {"create", "drop", "alter"})
                if (ops.count(first)) {
                    op = first;
                    break;
                }
        const std::string& kind = std::get<0>(key);
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const TGroup& x) { return x.Kind == kind && x.Operation == op; });
        // The insert may move the vector's storage, so g is taken anew from its result.
        if (g == groups.end()) g = groups.insert(groups.end(), TGroup{kind, op});
        ++g->Objects;
        // Counts of different objects are added: two columns dropped with 24 rows each give 48,
        // even when they belong to one table. An object without losses gets a zero entry here.
        g->Rows += rows[key].first;
        g->RowsUnknown = g->RowsUnknown || rows[key].second;
    }
    // Tables and columns first, what holds the rows; drops before the rest.
    static const std::vector<std::string> kinds = {"table", "column", "view", "procedure", "function", "trigger"},
                                          steps = {"drop", "recreate", "alter", "create", "describe"};
    // A word that is not in the list ranks after all that are, so domains and indices follow the
    // triggers. The stable sort keeps such groups in script order when their operations rank
    // alike.
    auto rank = [](const std::vector<std::string>& list, const std::string& word) {
        return std::find(list.begin(), list.end(), word) - list.begin();
    };
    std::stable_sort(groups.begin(), groups.end(), [&](const TGroup& a, const TGroup& b) {
        return std::pair(rank(kinds, a.Kind), rank(steps, a.Operation)) <
               std::pair(rank(kinds, b.Kind), rank(steps, b.Operation));
    });
    return groups;
}

// An unknown count takes precedence over the sum of the known ones, which would understate the
// loss. Typical text is "2 tables altered, 1 column dropped (24 rows)".
std::string TPlan::Summary() const {
    std::string text;
    for (const TGroup& g : Groups()) {
        text += (text.empty() ? "" : ", ") + std::to_string(g.Objects) + " " + Plural(g.Kind, g.Objects) + " " +
                PastTense(g.Operation);
        if (g.RowsUnknown) text += " (rows at stake not counted)";
        else if (g.Rows > 0) text += " (" + Rows(g.Rows) + ")";
    }
    return text.empty() ? "no changes" : text;
}

void TPlan::MarkLosses() const {
    // A conversion's loss is already said before its statement.
    for (const TPlannedStatement& p : fStatements)
        if (!p.Loss.empty() && p.Statement->ValueLosses.empty())
            p.Statement->Text.insert(p.Statement->Text.begin(),
                                     "/* Data loss: " + dbc::ReplaceAll(p.Loss, "*/", "* /") + " */");
}

// Works in two passes: the first gathers what happens to each object, the second rewrites comments
// in the statements. It inserts lines, so a second call would add them again.
void TPlan::Explain(dbc::TIBSQLExec& exec, dbc::TObjs& live) const {
    // What happens to each object the script touches, and the objects that
    // go and come back.
    std::map<std::string, std::set<std::string>> happens;  // "KIND NAME" or "column T.C"
    // Holds the first drop of each key, as emplace leaves an existing entry alone. The pointers
    // stay valid because fStatements does not change here.
    std::map<std::string, const TPlannedStatement*> drops;
    auto key = [](const std::string& kind, const std::string& owner, const std::string& name) {
        return kind + " " + (owner.empty() ? name : owner + "." + name);
    };
    for (const TPlannedStatement& p : fStatements) {
        std::string op = p.Operation;
        // A type change is recognised by the word TYPE between spaces, as in "ALTER TABLE T ALTER
        // C TYPE BIGINT"; other alterations of a column stay "alter".
        if (op == "alter" && p.Kind == "column" && dbc::UpperCase(p.Statement->FullText()).find(" TYPE ") != std::string::npos)
            op = "retype";
        happens[key(p.Kind, p.Owner, p.Name)].insert(op);
        if (p.Operation == "drop") drops.emplace(key(p.Kind, p.Owner, p.Name), &p);
    }
    // The order of the tests decides: drop with create must come before drop alone. An object the
    // script leaves alone, or only describes, gives an empty text.
    auto what = [&](const std::string& k) -> std::string {
        const auto it = happens.find(k);
        if (it == happens.end()) return "";
        const auto& ops = it->second;
        if (ops.count("drop") && ops.count("create")) return "which is created again";
        if (ops.count("drop")) return "which is dropped";
        if (ops.count("retype")) return "whose type changes";
        if (ops.count("alter")) return "which changes";
        return "";
    };
    // The first thing the object reads that the script changes.
    auto reason = [&](const TPlannedStatement& p) -> std::string {
        dbc::TObjList* list = live.ListOf(p.Statement->ObjType);
        const dbc::TDbObj* obj = list ? list->Find(p.Name) : nullptr;
        // Keys and checks are kept in one list of constraints.
        if (!obj) obj = live.Ctr.Find(p.Name);
        if (!obj) return "";
        // Dependencies may hang on the object itself or on its fields, so both are searched.
        std::vector<const dbc::TDbObj*> parts = {obj};
        for (int i = 0; i < obj->FieldCount(); ++i)
            if (const dbc::TDbObj* f = obj->FieldAt(i)) parts.push_back(f);
        // The weightiest change among what it reads: a column moved to
        // another position matters less than one whose type changes.
        static const std::vector<std::string> weight = {"whose type changes", "which is dropped",
                                                        "which is created again", "which changes"};
        std::string best;
        size_t bestWeight = weight.size();
        for (const dbc::TDbObj* part : parts)
            for (const auto& link : part->UseOf()) {
                const dbc::TDbObj* used = link.Obj ? link.Obj->Obj : nullptr;
                // An object's links to itself explain nothing and are passed over.
                if (!used || used == obj) continue;
                const std::string k = used->IsField() ? key("column", used->OwnerName(), used->ObjName)
                                                      : key(KindWord(used->ObjType()), "", used->ObjName);
                const std::string w = what(k);
                // An empty word is not in the list and gets weight.size(), which never beats
                // bestWeight. The strict comparison lets the first of equally weighty changes win.
                const size_t at = static_cast<size_t>(std::find(weight.begin(), weight.end(), w) - weight.begin());
                if (at < bestWeight) {
                    bestWeight = at;
                    // The kind is cut off at the first space: "column T.C" is shown as "T.C".
                    best = ": it reads " + k.substr(k.find(' ') + 1) + ", " + w;
                }
            }
        if (!best.empty()) return best;
        // A key or an index: the columns of its table that change.
        const std::string table = obj->OwnerName();
        if (!table.empty())
            for (const auto& [k, ops] : happens)
                if (k.rfind("column " + table + ".", 0) == 0 && ops.count("retype"))
                    return ": it is on table " + table + ", whose column " + k.substr(8 + table.size() + 1) +
                           " changes its type";
        return "";
    };
    // Matches a class name in brackets with the space before it, such as " (TTblData)" or "
    // (ViwData.CreateDependDef)".
    static const std::regex className(R"( \((T[A-Z][a-z]{2}Data|[A-Z][a-z]{2}Data\.\w+)\))");
    static const std::regex dropComment(R"(^/\* Drop: .*\*/$)");
    static const std::regex createView(R"(^/\* Create view: (.*) \(ViwData\.CreateDependDef\) \*/$)");
    for (const auto& [k, p] : drops) {
        if (!happens[k].count("create")) continue;
        std::vector<std::string>& text = p->Statement->Text;
        // Only the first line is looked at. If MarkLosses() has already put its comment there, the
        // old drop comment stays and is reworded by the loop below, next to the new one.
        if (!text.empty() && std::regex_match(text.front(), dropComment)) text.erase(text.begin());
        text.insert(text.begin(), "/* " + k + " is dropped, to be created again below" + reason(*p) + " */");
    }
    // Goes over the whole script, not just the planned statements. It runs after the loop above,
    // whose new comments match neither the create nor the drop pattern.
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        dbc::TStatement* st = exec.GetStatement(i);
        for (std::string& line : st->Text) {
            std::smatch m;
            if (std::regex_match(line, m, createView)) {
                // The name is copied out before line is overwritten, because the match refers to
                // the characters of line itself.
                const std::string k = key("view", "", m[1].str());
                const auto d = drops.find(k);
                line = d != drops.end() ? "/* " + k + " is created again" + reason(*d->second) + " */" : "/* Create " + k + " */";
            } else if (std::regex_match(line, dropComment)) {
                // The owner is named for columns alone; a column's name says little without its
                // table.
                line = "/* Drop " + key(KindWord(st->ObjType), st->ObjType == dbc::dboField ? st->OwnName : "", st->ObjName) + " */";
            } else {
                line = std::regex_replace(line, className, "");
            }
        }
    }
}

std::vector<std::string> TPlan::LossLines() const {
    std::vector<std::string> lines;
    for (const TPlannedStatement& p : fStatements)
        if (!p.Loss.empty()) lines.push_back(p.Loss);
    return lines;
}

// Texts pass through hide before they are escaped, so hide sees them as written. Unknown row
// counts become null, which keeps them apart from a real 0.
std::string TPlan::Json(const std::string& reference, const std::string& live,
                        const std::function<std::string(const std::string&)>& hide) const {
    std::string j = "{\n  \"reference\": " + JsonText(hide(reference)) + ",\n  \"live\": " + JsonText(hide(live)) +
                    ",\n  \"summary\": " + JsonText(Summary()) + ",\n  \"dataLoss\": " +
                    (LosesData() ? "true" : "false") + ",\n  \"changes\": [";
    const std::vector<TGroup> groups = Groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        const TGroup& g = groups[i];
        j += std::string(i ? "," : "") + "\n    {\"kind\": " + JsonText(g.Kind) + ", \"operation\": " +
             JsonText(g.Operation) + ", \"objects\": " + std::to_string(g.Objects) +
             ", \"rowsAtStake\": " + (g.RowsUnknown ? "null" : std::to_string(g.Rows)) + "}";
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own. The statements list ends the same way.
    j += groups.empty() ? "],\n  \"statements\": [" : "\n  ],\n  \"statements\": [";
    for (size_t i = 0; i < fStatements.size(); ++i) {
        const TPlannedStatement& p = fStatements[i];
        j += std::string(i ? "," : "") + "\n    {\"kind\": " + JsonText(p.Kind) + ", \"name\": " + JsonText(p.Name) +
             ", \"owner\": " + JsonText(p.Owner) + ", \"operation\": " + JsonText(p.Operation) +
             ",\n     \"dataAtStake\": " +
             (p.Loss.empty() ? std::string("null")
                             : "{\"rows\": " + (p.Rows < 0 ? std::string("null") : std::to_string(p.Rows)) +
                                   ", \"what\": " + JsonText(hide(p.Loss)) + "}") +
             ",\n     \"text\": " + JsonText(hide(dbc::ReplaceAll(p.Statement->FullText(), "\r\n", "\n"))) + "}";
    }
    j += fStatements.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return j;
}

}  // namespace fbschema
