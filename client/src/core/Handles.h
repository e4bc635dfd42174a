// The registry of live handles and descriptors.
//
// Callers hold handles as opaque addresses.  Every address handed out comes
// from a reserved, never-mapped range of the address space and is used once
// for the life of the process, so a freed or foreign address can never match
// a live handle: every entry point looks its handles up here and answers
// OCI_INVALID_HANDLE when they are not live or not of the expected type.
#ifndef OCILITE_HANDLES_H
#define OCILITE_HANDLES_H

#include <oci.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ocilite {

struct Env;

// Base of every handle and descriptor object.
struct Handle {
    explicit Handle(ub4 t) : type(t) {}
    virtual ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Releases what the object holds outside itself (sessions, SQLite
    // statements...).  Called once when the handle is freed, without the
    // registry's lock, children before their parent.
    virtual void onFree() {}

    const ub4 type;            // OCI_HTYPE_* or OCI_DTYPE_*
    std::uintptr_t addr = 0;   // the address the caller holds
    std::uintptr_t parent = 0; // handle it was allocated from (0: none)
    std::weak_ptr<Env> env;    // its environment
    void* userMem = nullptr;   // extra memory asked for at allocation
};

using HandlePtr = std::shared_ptr<Handle>;

namespace registry {

// Registers `h` as a child of `parent` (0: none) and answers its address.
void* add(const HandlePtr& h, std::uintptr_t parent);

// The live handle at `p`, or null.
HandlePtr find(const void* p);

// The live handle at `p` when it has type `type`, or null.
template <typename T>
std::shared_ptr<T> get(const void* p, ub4 type) {
    HandlePtr h = find(p);
    if (!h || h->type != type) return nullptr;
    return std::static_pointer_cast<T>(h);
}

// Frees the handle at `p` and everything allocated from it.  false when `p`
// is not a live handle.
bool release(const void* p);

// Live handles that were allocated from `parent`, in allocation order.
std::vector<HandlePtr> children(std::uintptr_t parent);

// Number of live handles of a type (0: all).
long count(ub4 type);

}  // namespace registry
}  // namespace ocilite

#endif
