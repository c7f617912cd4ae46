/*
 * Keeps references and components in step from both ends: a reference enters and leaves its
 * target's watcher list, and a dying target clears its watchers.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>

namespace rtl {

TCompRefBase::~TCompRefBase() { Bind(nullptr); }

void TCompRefBase::Bind(TComponent* target) {
    if (target == fTarget) return;
    if (fTarget) {
        auto& w = fTarget->fWatchers;
        w.erase(std::remove(w.begin(), w.end(), this), w.end());
    }
    fTarget = target;
    if (fTarget) fTarget->fWatchers.push_back(this);
}

void TCompRefBase::TargetDestroyed() {
    // Kept for the holder, which is told last; by then the component's derived parts are
    // destroyed, so the pointer serves only for comparison.
    TComponent* gone = fTarget;
    fTarget = nullptr;
    OnCleared();
    if (fHolder) fHolder->Notification(gone, TOperation::opRemove);
}

TComponent::~TComponent() {
    // A handler may reset other references while we walk, so take the list first.
    std::vector<TCompRefBase*> watchers;
    watchers.swap(fWatchers);
    for (TCompRefBase* ref : watchers) ref->TargetDestroyed();
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace rtl
