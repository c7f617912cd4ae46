#pragma once
// The run-time library's base classes, shared by the platform stand-ins and the
// engine built on them: TObject (a class name for texts that name an object's
// class), TNotifyEvent, and TComponent, the owner/peer mechanism through which
// components refer to each other without owning and forget a peer that is
// destroyed.

#include <functional>
#include <string>
#include <vector>

namespace rtl {

class TObject {
public:
    virtual ~TObject() = default;
    // The implementation class name, as error and drop texts show it ("TExcData").
    virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

class TComponent;

// A non-owning reference from one component (the holder) to another. When the
// referenced component is destroyed the reference becomes null and the holder's
// Notification is called, so a holder never keeps a dangling pointer.
class TCompRefBase {
public:
    TCompRefBase(const TCompRefBase&) = delete;
    TCompRefBase& operator=(const TCompRefBase&) = delete;

protected:
    explicit TCompRefBase(TComponent* holder) : fHolder(holder) {}
    ~TCompRefBase();
    void Bind(TComponent* target);
    virtual void OnCleared() = 0;

private:
    friend class TComponent;
    void TargetDestroyed();
    TComponent* fHolder;
    TComponent* fTarget = nullptr;
};

template <class T>
class TCompRef final : public TCompRefBase {
public:
    explicit TCompRef(TComponent* holder) : TCompRefBase(holder) {}
    ~TCompRef() = default;
    T* get() const { return fObj; }
    operator T*() const { return fObj; }
    T* operator->() const { return fObj; }
    void set(T* obj) {
        fObj = obj;
        Bind(obj);
    }
    TCompRef& operator=(T* obj) {
        set(obj);
        return *this;
    }

private:
    void OnCleared() override { fObj = nullptr; }
    T* fObj = nullptr;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr) : fOwner(owner) {}
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    std::string Name;
    TComponent* Owner() const { return fOwner; }

protected:
    // Called on a holder after a component it referred to through a TCompRef has
    // been destroyed; the reference is already null.
    virtual void Notification(TComponent* aComponent, TOperation operation);

private:
    friend class TCompRefBase;
    TComponent* fOwner;
    std::vector<TCompRefBase*> fWatchers;  // references that point at this component
};

}  // namespace rtl
