#pragma once
// TPkgData: a package, as the server keeps it: a header that declares the
// routines others call, and a body (TPkgBodyData) that implements them and
// that nothing outside depends on. Callers depend on the header only, so a
// changed body is dropped and written anew without touching them, while a
// changed header is dropped with what calls it released first.

#include <memory>
#include <string>
#include <vector>

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;
class TPkgData;

// A comment on a packaged routine or on one of its parameters. The server
// keeps these on the routines' rows; isql lists them under the package. The
// package holds them as parts that carry a description.
class TPkgNote : public TDbObj {
public:
    TPkgNote(TCustomObjs* aObjs, TPkgData* aPackage);
    std::string ClassName() const override { return "TPkgNote"; }
    std::string Routine;
    std::string Param;  // empty: the routine itself
    bool Function = false;
    // Declared in the body only: the routine exists only while the body does,
    // and a body written anew forgets its comments.
    bool Private = false;

    std::string Key() const { return (Function ? "F:" : "P:") + Routine + "." + Param; }
    TDbObj* OwnerObj() const override;
    std::string DescriptionDef() const override;
    // The statement that takes the comment away.
    std::string ClearDef() const;
    void SetPackage(TPkgData* p) { fPackage = p; }

private:
    // PROCEDURE PKG.R, FUNCTION PKG.F or PARAMETER PKG.R.P; empty when the
    // comment is not written.
    std::string Target() const;
    TPkgData* fPackage;
};

class TPkgBodyData : public TDbObj {
public:
    TPkgBodyData(TCustomObjs* aObjs, TPkgData* aPackage);
    std::string ClassName() const override { return "TPkgBodyData"; }

    TDbObj* OwnerObj() const override;
    std::string OwnerName() const override;
    std::string Def() const override;
    std::string DropDef() const override;
    // Something the body uses changes or goes: the body goes first and comes
    // back at the end of the script.
    void ReleaseFor(TDbObj& used, TDependObj& L) override;

private:
    TPkgData* fPackage;
};

class TPkgData : public TDbObj {
public:
    explicit TPkgData(TCustomObjs* aObjs);
    ~TPkgData() override;
    std::string ClassName() const override { return "TPkgData"; }
    TDbObject CollectionKind() const override { return dboPackage; }

    // The declarations as the server keeps them: the text after AS.
    std::string Header;

    TPkgBodyData* BodyObj() const { return fBody.get(); }
    // A body with this text; an empty text takes the body away.
    void SetBody(const std::string& text);
    const std::vector<std::unique_ptr<TPkgNote>>& Notes() const { return fNotes; }
    // A note for a routine (an empty param) or a parameter of this package.
    std::unique_ptr<TPkgNote> NewNote() { return std::make_unique<TPkgNote>(Objs(), this); }
    // Sets the note of its key; one without a description is taken away.
    void AddNote(std::unique_ptr<TPkgNote> note);
    // Whether the header declares a function (or procedure) of that name.
    bool DeclaresRoutine(const std::string& name, bool function) const;
    const TPkgNote* FindNote(const std::string& key) const;

    std::string Def() const override;
    std::string DropDef() const override;
    std::string DescriptionDef() const override;
    // The comments on the routines; the private ones exist once the body does.
    std::vector<const TDbObj*> DescribedParts() const override;
    // The body's create statement: what gives the package its routines'
    // bodies, once everything they use exists; empty without a body.
    std::string AlterDef() const override;

    void ProvideFor(TDbObj& user, TDependObj& L) override;
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;

    // Comparison passes.
    static void DropPackages(TCompareContext& c);
    static void CreatePackages(TCompareContext& c);
    static void CreatePackageBodies(TCompareContext& c);

protected:
    void AddCreateStatement() override;

private:
    friend class TPkgBodyData;
    // Drops the body of the live package, if it has one.
    void DropBody();
    void WriteNotes(bool privateOnes);
    std::vector<const TDbObj*> PartsOf(bool privateOnes) const;
    std::unique_ptr<TPkgBodyData> fBody;
    std::vector<std::unique_ptr<TPkgNote>> fNotes;  // sorted by Key()
    // The create statement of this run wrote the header and its comments.
    bool fHeaderWritten = false;
};

}  // namespace dbc
