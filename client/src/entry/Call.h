// What every entry point does around its work: the call journal, injected
// statuses, and where its errors go.
#ifndef OCILITE_CALL_H
#define OCILITE_CALL_H

#include "Faults.h"
#include "Journal.h"
#include "Messages.h"
#include "Objects.h"

#include <cstdio>
#include <string>

namespace ocilite {

class Call {
public:
    explicit Call(Entry e) : _entry(e) {
        if (journal::enabled.load(std::memory_order_relaxed)) {
            _journal = true;
            _line = kEntryNames[e];
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool journaling() const { return _journal; }

    Call& arg(const char* key, const void* p) {
        if (_journal) {
            char b[48];
            std::snprintf(b, sizeof b, " %s=%p", key, p);
            _line += b;
        }
        return *this;
    }
    Call& arg(const char* key, long long v) {
        if (_journal) {
            char b[64];
            std::snprintf(b, sizeof b, " %s=%lld", key, v);
            _line += b;
        }
        return *this;
    }
    Call& hex(const char* key, unsigned long long v) {
        if (_journal) {
            char b[64];
            std::snprintf(b, sizeof b, " %s=0x%llx", key, v);
            _line += b;
        }
        return *this;
    }
    // a text argument, quoted, cut to 200 bytes
    Call& text(const char* key, const char* s, size_t n) {
        if (_journal) {
            _line += ' ';
            _line += key;
            _line += "=\"";
            if (s) {
                size_t m = n > 200 ? 200 : n;
                for (size_t i = 0; i < m; ++i) {
                    char c = s[i];
                    if (c == '\0') break;
                    _line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
                }
                if (n > 200) _line += "...";
            }
            _line += '"';
        }
        return *this;
    }

    // Where this call's errors go (null: none).
    ErrorRecord* err = nullptr;

    // Takes `errhp` as the error handle of this call and clears its record
    // (unless `keep`); false when it is not a live error handle.
    bool useErrorHandle(OCIError* errhp, bool keep = false) {
        auto e = registry::get<ErrorH>(errhp, OCI_HTYPE_ERROR);
        if (!e) return false;
        _errorHandle = std::move(e);
        err = &_errorHandle->err;
        if (!keep) err->clear();
        return true;
    }

    // Applies an injection rule for this call; true when the call must answer
    // `*st` at once.
    bool injected(const LiveSession* s, sword* st) {
        if (!faults::anyInjection.load(std::memory_order_relaxed)) return false;
        faults::Hit hit;
        if (!faults::check(_entry, s, hit)) return false;
        _injected = true;
        if (err && !hit.text.empty()) err->set(hit.code, hit.text);
        *st = done(hit.status);
        return true;
    }

    sword done(sword st) {
        if (_journal) {
            char b[64];
            int ora = (err && (st == OCI_ERROR || st == OCI_SUCCESS_WITH_INFO)) ? err->code : 0;
            if (ora)
                std::snprintf(b, sizeof b, " -> %d ORA-%05d", st, ora);
            else
                std::snprintf(b, sizeof b, " -> %d", st);
            _line += b;
            if (_injected) _line += " injected";
            journal::append(std::move(_line));
            _journal = false;
        }
        return st;
    }

    // A call of a non-blocking session that has not completed yet: the error
    // handle holds ORA-03123, as Oracle's client leaves it.
    sword stillExecuting() {
        if (err) err->set(3123, oraText(3123));
        return done(OCI_STILL_EXECUTING);
    }

    // Records an Oracle error and answers OCI_ERROR.
    sword fail(int code, const char* message = nullptr) {
        if (err) err->set(code, oraText(code, message));
        return done(OCI_ERROR);
    }
    sword fail(const OraError& e) {
        if (err) err->set(e.code, e.text);
        return done(OCI_ERROR);
    }

    Entry entry() const { return _entry; }

private:
    Entry _entry;
    bool _journal = false;
    bool _injected = false;
    std::string _line;
    std::shared_ptr<ErrorH> _errorHandle;   // kept alive during the call
};

}  // namespace ocilite

#endif
