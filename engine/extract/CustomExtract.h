#pragma once
// TCustomExtract: the dialect-independent part of an extractor: its events, the
// kinds to extract, the include and exclude name masks and the wiring to the
// structure that receives the objects.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "engine/core/MsgManager.h"
#include "engine/core/Types.h"
#include "engine/model/StructureExtractor.h"

namespace dbc {

class TCustomDBStructure;
class TDbObj;

class TCustomExtract : public TStructureExtractor {
public:
    explicit TCustomExtract(TComponent* owner = nullptr);
    ~TCustomExtract() override;
    std::string ClassName() const override { return "TCustomExtract"; }

    TProgressUpdateEvent OnProgressUpdate;
    TProgressUpdateExEvent OnProgressUpdateEx;
    TProcessMessagesEvent OnProcessMessages;
    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnDebugMessage;
    TAcceptObjEvent OnAcceptObj;
    TAccept_ObjEvent OnAccept_Obj;

    TDatabaseType DatabaseType() const override { return fDatabaseType; }
    TCmpObjSetType ExtractObjects = AllCmpObjTypes();
    TMsgManager* MsgManager() { return &fMsgMngr; }

    TCustomDBStructure* DBStructure() const override { return fStructure.get(); }
    virtual void SetDBStructure(TCustomDBStructure* Value);

    const std::vector<std::string>& IncludeObjsNames() const { return fInclObjsNames; }
    const std::vector<std::string>& ExcludeObjsNames() const { return fExclObjsNames; }
    // The list takes the whole text with the white space around it removed.
    void SetIncludeObjsNames(const std::vector<std::string>& lines);
    void SetExcludeObjsNames(const std::vector<std::string>& lines);

    virtual void DoProgressUpdate(int value, int maxValue);
    virtual void DoProgressUpdateEx(bool detailed, const std::string& text, int value, int maxValue);
    virtual void DoDebugMessage(const std::string& text);
    void DoErrorMessage(const std::string& ErrMsg) override;
    virtual bool ExtractDatabase();

    // Adds an accepted object to the structure's collection, frees a rejected one.
    void AddObj(std::unique_ptr<TDbObj> aObj);
    bool AcceptObjName(const std::string& name, TDbObject kind) override;
    bool AcceptDbObj(TDbObj* obj);
    // Whether the object of this kind and name is among those the run reads:
    // its kind is extracted and its name passes the masks. What refers to an
    // object outside (a grant, a column's domain) cannot be written against it.
    bool Selected(const std::string& name, TDbObject kind);

    // A mask matches with one "*" or "%" as its first or last character only.
    static bool MaskMatches(const std::string& mask, const std::string& name);

protected:
    void Notification(TComponent* aComponent, TOperation operation) override;
    TDatabaseType fDatabaseType = dbAbstract;
    int fProgressMaxValue = 0;
    int fProgressValue = 0;

private:
    void InstallAcceptHandler();
    TCompRef<TCustomDBStructure> fStructure{this};
    TMsgManager fMsgMngr;
    std::vector<std::string> fInclObjsNames;
    std::vector<std::string> fExclObjsNames;
};

}  // namespace dbc
