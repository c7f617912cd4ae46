#include "engine/parse/IbParser.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "engine/core/IbReservedWords.h"

namespace dbc {

TIbParser::TIbParser(TStructureExtractor* aExtractor) : TCustomSQLParser(aExtractor) { fIBServerOptions.SQLDialect = 1; }

std::string TIbParser::QuoteIdent(const std::string& aIdent) const {
    return IbQuoteIdent(aIdent, fIBServerOptions.SQLDialect, fIBServerOptions.SQLServerVersion);
}

void TIbParser::Link_Depend() {
    if (!Objs) return;
    ClassifyGrants();
    RemoveConstraintIndices();
    TCustomSQLParser::Link_Depend();
    LinkDomainUse();
}

void TIbParser::ClassifyGrants() {
    for (auto& e : Objs->Gnt) {
        auto* g = static_cast<TGntData*>(e.Obj.get());
        if (g->CmpGrantType != coGrant) continue;
        if (Objs->GetRole(g->User)) g->CmpGrantType = coRoleGrant;
        else if (Objs->GetTable(g->User) || Objs->GetView(g->User) || Objs->GetProcedure(g->User) ||
                 Objs->GetTrigger(g->User))
            g->CmpGrantType = coObjGrant;
        else g->CmpGrantType = coUserGrant;
    }
}

static std::string JoinedNames(const std::vector<std::string>& names) { return JoinLines(names, ","); }

void TIbParser::RemoveConstraintIndices() {
    for (int i = Objs->Idx.Count() - 1; i >= 0; --i) {
        auto* idx = static_cast<TIdxData*>(Objs->Idx[i]);
        auto* c = Objs->GetConstraint(idx->ObjName);
        if (!c || (c->ctType() != ctPKey && c->ctType() != ctUnique && c->ctType() != ctFKey)) continue;
        std::vector<std::string> idxFlds;
        for (int k = 0; k < idx->Flds.Count(); ++k) idxFlds.push_back(idx->Flds.Key(k));
        if (c->TblName != idx->TblName || JoinedNames(c->Flds) != JoinedNames(idxFlds)) continue;
        DoLogLine("Remove index: " + idx->Def() + CRLF + "for constraint: " + c->Def());
        Objs->RemoveDepend(idx);
        Objs->Idx.Delete(i);
    }
}

void TIbParser::LinkDomainUse() {
    for (auto& te : Objs->Tbl) {
        auto* t = static_cast<TTblData*>(te.Obj.get());
        for (auto& fe : t->Flds) {
            TFldData* col = fe.Obj.get();
            if (col->FieldType != iftDomain) continue;
            TDmnData* d = Objs->GetDomain(col->DomainName);
            if (!d) continue;
            LinkDependObj(col, d, "");
            // Views that read the column go with its domain too.
            for (int i = 0; i < col->UseIn().Count(); ++i)
                if (TDbObj* v = col->UseIn()[i]->Obj; v && v->CollectionKind() == dboView) LinkDependObj(v, d, "");
        }
    }
}

}  // namespace dbc
