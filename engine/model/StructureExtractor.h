#pragma once
// TStructureExtractor: what a structure and its collection need of the
// extractor that fills them: its name test, where its errors and log lines go.
// The extractors (TCustomExtract) are built on it, so that the model needs
// nothing of the extraction.

#include <string>

#include "engine/core/Types.h"
#include "platform/rtl/Classes.h"

namespace dbc {

class TCustomDBStructure;

class TStructureExtractor : public TComponent {
public:
    explicit TStructureExtractor(TComponent* owner = nullptr) : TComponent(owner) {}
    std::string ClassName() const override { return "TStructureExtractor"; }

    TLogNextLineEvent OnLogNextLine;
    bool ShowFullLog = true;

    virtual TDatabaseType DatabaseType() const = 0;
    // The structure it fills.
    virtual TCustomDBStructure* DBStructure() const = 0;
    void DoLogNextLine(const std::string& text) {
        if (OnLogNextLine) OnLogNextLine(this, text);
    }
    // Whether an object of that name and kind belongs to the extraction.
    virtual bool AcceptObjName(const std::string& name, TDbObject kind) = 0;
    virtual void DoErrorMessage(const std::string& ErrMsg) = 0;
};

}  // namespace dbc
