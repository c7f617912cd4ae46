/*
 * Ties a database's object collection to the extractor attached to it, and gives the concrete
 * structure its collection.
 */
#include "engine/model/DBStructure.h"

#include "engine/model/StructureExtractor.h"

namespace dbc {

TCustomDBStructure::TCustomDBStructure(TComponent* owner) : TComponent(owner) {}

TCustomDBStructure::~TCustomDBStructure() = default;

void TCustomDBStructure::SetExtractor(TStructureExtractor* e) { fExtractor = e; }

void TCustomDBStructure::Clear() {
    if (fObjs) fObjs->Clear();
    fdb_prefix.clear();
}

void TCustomDBStructure::Notification(TComponent* aComponent, TOperation operation) {
    TComponent::Notification(aComponent, operation);
    // The accept handler an extractor installed belongs to that extractor.
    if (operation == TOperation::opRemove && fObjs && !fExtractor.get()) fObjs->OnAccept_Obj = nullptr;
}

TDBStructure::TDBStructure(TComponent* owner) : TCustomDBStructure(owner) {
    fObjs = std::make_unique<TObjs>();
    fObjs->SetDBStructure(this);
}

}  // namespace dbc
