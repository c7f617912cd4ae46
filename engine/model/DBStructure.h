/*
 * Holds the object collection of a database behind a common base. The base class creates no
 * collection, so its accessors test for null and answer dbAbstract for the type; TDBStructure
 * fills fObjs in its constructor.
 */
#pragma once
// TCustomDBStructure / TDBStructure: the metadata of one database; owns its
// object collection and knows the extractor that fills it.

#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "engine/model/Objs.h"

namespace dbc {

class TStructureExtractor;

class TCustomDBStructure : public TComponent {
public:
    explicit TCustomDBStructure(TComponent* owner = nullptr);
    ~TCustomDBStructure() override;
    std::string ClassName() const override { return "TCustomDBStructure"; }

    TCustomObjs* Objs() const { return fObjs.get(); }
    TStructureExtractor* Extractor() const { return fExtractor.get(); }
    void SetExtractor(TStructureExtractor* e);
    const std::string& db_prefix() const { return fdb_prefix; }
    void Setdb_prefix(const std::string& v) { fdb_prefix = v; }
    TDatabaseType DatabaseType() const { return fObjs ? fObjs->DatabaseType() : dbAbstract; }
    // The type is stored in the collection, so without one the call has no effect.
    void SetDatabaseType(TDatabaseType t) {
        if (fObjs) fObjs->SetDatabaseType(t);
    }

    // Empties the collection and the prefix but keeps the collection object, so pointers obtained
    // from Objs() stay valid.
    virtual void Clear();

protected:
    void Notification(TComponent* aComponent, TOperation operation) override;
    std::unique_ptr<TCustomObjs> fObjs;

private:
    TCompRef<TStructureExtractor> fExtractor{this};
    std::string fdb_prefix;
};

class TDBStructure : public TCustomDBStructure {
public:
    explicit TDBStructure(TComponent* owner = nullptr);
    std::string ClassName() const override { return "TDBStructure"; }
    TCompareRoleType CompareRole() const { return fObjs ? fObjs->CompareRole() : crUnknownRole; }
    // The unchecked cast relies on the constructor; a derived class that replaces fObjs must store
    // a TObjs again.
    TObjs* Metadata() const { return static_cast<TObjs*>(fObjs.get()); }
};

}  // namespace dbc
