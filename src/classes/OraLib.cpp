// Table of the Oracle client's entry points, looked up by name at run time.
#include "OraLib.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "Settings.h"

OraLib* OraLib::oOraLib = nullptr;

#define ORALIB_NAME(name) #name,
const char* const OraLib::entryNames[30] = {ORALIB_ENTRY_POINTS(ORALIB_NAME)};
#undef ORALIB_NAME

#define ORALIB_COUNT(name) +1
static_assert((0 ORALIB_ENTRY_POINTS(ORALIB_COUNT)) == 30, "the table has thirty entries");
#undef ORALIB_COUNT

// Every entry starts null (member initialisers).
OraLib::OraLib() : _module(nullptr), _loaded(false) {}

// The library is never closed: entries may still be in use elsewhere.
OraLib::~OraLib() {}

namespace {

// Why the client cannot be used, in the dynamic loader's own words (the
// library that was not found or not loadable, or a name it lacks): traced,
// and kept in `first` unless an earlier reason of the same Load is there.
void noteLoaderError(std::string& first) {
    const char* reason = dlerror();
    TRACE(0) << "[OraLib::Load] cannot load the Oracle client: " << reason;
    if (first.empty() && reason) first = reason;
}

template <typename F>
inline void resolve(void* module, const char* name, F& slot, bool& loaded, std::string& error) {
    dlerror();  // a null answer is told from a null symbol by dlerror only
    void* p = dlsym(module, name);
    slot = reinterpret_cast<F>(p);
    if (p == nullptr) noteLoaderError(error);
    loaded = loaded && p != nullptr;
}

}  // namespace

bool OraLib::Load() {
    if (_loaded) return true;
    _loadError.clear();
    _module = dlopen("libclntsh.so", RTLD_NOW | RTLD_GLOBAL);
    if (!_module) {
        noteLoaderError(_loadError);
        return false;
    }

    // Every name is looked up, also after a miss, so the table shows all
    // that the library offers.
    bool ok = true;
#define ORALIB_RESOLVE(name) resolve(_module, #name, name, ok, _loadError);
    ORALIB_ENTRY_POINTS(ORALIB_RESOLVE)
#undef ORALIB_RESOLVE
    _loaded = ok;
    return _loaded;
}

bool OraLib::Unload() { return true; }

namespace {
std::mutex& creationLock() {
    static std::mutex m;
    return m;
}
}  // namespace

OraLib* OraLib::instance() {
    OraLib* lib = __atomic_load_n(&oOraLib, __ATOMIC_ACQUIRE);
    if (lib) return lib;
    std::lock_guard<std::mutex> guard(creationLock());
    lib = oOraLib;
    if (!lib) {
        lib = new OraLib();
        __atomic_store_n(&oOraLib, lib, __ATOMIC_RELEASE);
    }
    return lib;
}

void OraLib::DeleteInstance() {
    std::lock_guard<std::mutex> guard(creationLock());
    OraLib* lib = oOraLib;
    __atomic_store_n(&oOraLib, static_cast<OraLib*>(nullptr), __ATOMIC_RELEASE);
    delete lib;
}
