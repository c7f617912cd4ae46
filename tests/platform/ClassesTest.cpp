/*
 * Checks that a component reference and its target stay consistent whichever of the two is
 * destroyed first. Holder records removal notices, so a test can see that the target announced its
 * end.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace rtl;

namespace {
class Holder : public TComponent {
public:
    TCompRef<TComponent> peer{this};
    TComponent* lastRemoved = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        if (op == TOperation::opRemove) lastRemoved = c;
    }
};
}  // namespace

TEST(Component, ReferenceForgetsADestroyedPeerAndTellsTheHolder) {
    Holder h;
    auto peer = std::make_unique<TComponent>();
    TComponent* raw = peer.get();
    h.peer = raw;
    EXPECT_EQ(h.peer.get(), raw);
    peer.reset();
    EXPECT_EQ(h.peer.get(), nullptr);
    // Only the address is compared; the object raw pointed to is already destroyed.
    EXPECT_EQ(h.lastRemoved, raw);
}

TEST(Component, AHolderThatGoesFirstLeavesNothingBehind) {
    auto peer = std::make_unique<TComponent>();
    {
        Holder a, b;
        a.peer = peer.get();
        b.peer = peer.get();
        b.peer = nullptr;  // re-pointing unregisters the old target
    }
    peer.reset();  // must not touch the destroyed holders
    SUCCEED();
}
