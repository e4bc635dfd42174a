// The registry of live handles: addresses from never-mapped ranges, look-up,
// parents and children, release and counts.
#include "Handles.h"

#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

namespace ocilite {

Handle::~Handle() { std::free(userMem); }

namespace registry {
namespace {

// Addresses are carved out of reserved ranges that are never made
// accessible: no allocation of the process can land there, and each address
// is handed out once.
constexpr std::uintptr_t kStride = 16;
constexpr size_t kRangeBytes = size_t(1) << 34;  // 1G handles per range

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, HandlePtr> live;
    // parent address -> children in allocation order (keyed by address,
    // which grows with every allocation)
    std::unordered_map<std::uintptr_t, std::map<std::uintptr_t, bool>> kids;
    std::uintptr_t next = 0, end = 0;
    long perType[128] = {};

    std::uintptr_t newAddress() {
        if (next == end) {
            size_t bytes = kRangeBytes;
            void* p = MAP_FAILED;
            while (bytes >= (size_t(1) << 20)) {
                p = mmap(nullptr, bytes, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (p != MAP_FAILED) break;
                bytes /= 4;
            }
            if (p == MAP_FAILED) return 0;
            next = reinterpret_cast<std::uintptr_t>(p);
            end = next + bytes;
        }
        std::uintptr_t a = next;
        next += kStride;
        return a;
    }
};

Registry& reg() {
    // Never destroyed: handles may still be freed by static destructors of
    // the programs that use the library.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

void* add(const HandlePtr& h, std::uintptr_t parent) {
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::uintptr_t a = r.newAddress();
    if (!a) return nullptr;
    h->addr = a;
    h->parent = parent;
    r.live.emplace(a, h);
    if (parent) r.kids[parent].emplace(a, true);
    if (h->type < 128) ++r.perType[h->type];
    return reinterpret_cast<void*>(a);
}

HandlePtr find(const void* p) {
    if (!p) return nullptr;
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(reinterpret_cast<std::uintptr_t>(p));
    return it == r.live.end() ? nullptr : it->second;
}

std::vector<HandlePtr> children(std::uintptr_t parent) {
    std::vector<HandlePtr> out;
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto k = r.kids.find(parent);
    if (k == r.kids.end()) return out;
    for (auto& c : k->second) {
        auto it = r.live.find(c.first);
        if (it != r.live.end()) out.push_back(it->second);
    }
    return out;
}

namespace {
// Unlinks `a` and its subtree; appends the removed handles, children first.
void unlinkLocked(Registry& r, std::uintptr_t a, std::vector<HandlePtr>& removed) {
    auto k = r.kids.find(a);
    if (k != r.kids.end()) {
        std::vector<std::uintptr_t> ks;
        for (auto& c : k->second) ks.push_back(c.first);
        r.kids.erase(k);
        // later children first: a statement goes before the session it used
        for (auto it = ks.rbegin(); it != ks.rend(); ++it) unlinkLocked(r, *it, removed);
    }
    auto it = r.live.find(a);
    if (it == r.live.end()) return;
    HandlePtr h = it->second;
    r.live.erase(it);
    if (h->type < 128) --r.perType[h->type];
    if (h->parent) {
        auto pk = r.kids.find(h->parent);
        if (pk != r.kids.end()) pk->second.erase(a);
    }
    removed.push_back(h);
}
}  // namespace

bool release(const void* p) {
    if (!p) return false;
    std::vector<HandlePtr> removed;
    {
        Registry& r = reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
        if (!r.live.count(a)) return false;
        unlinkLocked(r, a, removed);
    }
    for (auto& h : removed) h->onFree();
    return true;
}

long count(ub4 type) {
    Registry& r = reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (type == 0) return static_cast<long>(r.live.size());
    return type < 128 ? r.perType[type] : 0;
}

}  // namespace registry
}  // namespace ocilite
