// Fault controls: injected statuses by entry point, emulated latency, and
// the ocilite events of ALTER SESSION|SYSTEM SET EVENTS.
#include "Faults.h"

#include "Messages.h"
#include "Objects.h"
#include "Session.h"

#include <ocilite.h>

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <list>
#include <mutex>
#include <sstream>

namespace ocilite {
namespace faults {

std::atomic<bool> anyInjection{false};
std::atomic<bool> anyLatency{false};

namespace {

struct Rule {
    int entry;
    unsigned countdown;     // calls until the rule fires (1: the next one)
    unsigned times;         // consecutive calls that answer
    sword status;
    int code;
    std::string text;
    bool sessionScope = false;
    std::weak_ptr<LiveSession> session;
};

struct State {
    std::mutex mutex;
    std::list<Rule> rules;
    unsigned latency[E_COUNT] = {};
};

State& state() {
    static State* s = new State;
    return *s;
}

void refreshFlagsLocked(State& st) {
    anyInjection = !st.rules.empty();
    bool lat = false;
    for (unsigned v : st.latency) lat = lat || v != 0;
    anyLatency = lat;
}

const Entry kServerCalls[] = {
    E_OCIStmtExecute, E_OCIStmtFetch, E_OCITransStart, E_OCITransCommit,
    E_OCITransRollback, E_OCILobGetLength, E_OCILobWrite, E_OCILobTrim, E_OCILobRead,
};

std::string messageText(int code, const char* message) {
    if (message && *message) return oraText(code, message);
    if (oraMessage(code)) return oraText(code);
    return oraText(code, "injected error");
}

}  // namespace

bool check(Entry e, const LiveSession* s, Hit& out) {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    bool fired = false;
    for (auto it = st.rules.begin(); it != st.rules.end();) {
        Rule& r = *it;
        if (r.entry != e) { ++it; continue; }
        if (r.sessionScope) {
            auto rs = r.session.lock();
            if (!rs) { it = st.rules.erase(it); continue; }   // its session is gone
            if (rs.get() != s) { ++it; continue; }
        }
        if (--r.countdown > 0 || fired) {
            if (r.countdown == 0) r.countdown = 1;   // fires on the next call instead
            ++it;
            continue;
        }
        fired = true;
        out.status = r.status;
        out.code = r.code;
        out.text = r.text;
        if (--r.times == 0) {
            it = st.rules.erase(it);
        } else {
            r.countdown = 1;
            ++it;
        }
    }
    refreshFlagsLocked(st);
    return fired;
}

unsigned latencyMs(Entry e) {
    if (!anyLatency.load(std::memory_order_relaxed)) return 0;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.latency[e];
}

namespace {

int addRule(int entry, unsigned nth, unsigned times, int status, int code,
            const char* message, const std::shared_ptr<LiveSession>& scope) {
    Rule r;
    r.entry = entry;
    r.countdown = nth ? nth : 1;
    r.times = times ? times : 1;
    r.status = status;
    // the end of the data and a call still executing carry their Oracle
    // error too, as in Oracle's client
    if (code == 0 && status == OCI_NO_DATA) code = 1403;
    if (code == 0 && status == OCI_STILL_EXECUTING) code = 3123;
    r.code = code;
    if (status == OCI_ERROR || status == OCI_SUCCESS_WITH_INFO ||
        (code && (status == OCI_NO_DATA || status == OCI_STILL_EXECUTING)))
        r.text = messageText(code, message);
    if (scope) {
        r.sessionScope = true;
        r.session = scope;
    }
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.rules.push_back(std::move(r));
    refreshFlagsLocked(st);
    return 0;
}

int setLatency(const char* entry, unsigned ms) {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!entry || !*entry || strcasecmp(entry, "all") == 0) {
        for (Entry e : kServerCalls) st.latency[e] = ms;
    } else {
        int e = entryByName(entry);
        if (e < 0) return -1;
        st.latency[e] = ms;
    }
    refreshFlagsLocked(st);
    return 0;
}

void clearAll() {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.rules.clear();
    for (unsigned& v : st.latency) v = 0;
    refreshFlagsLocked(st);
}

bool parseStatus(const std::string& w, int& status) {
    static const struct { const char* name; int value; } names[] = {
        {"SUCCESS", OCI_SUCCESS}, {"SUCCESS_WITH_INFO", OCI_SUCCESS_WITH_INFO},
        {"NEED_DATA", OCI_NEED_DATA}, {"NO_DATA", OCI_NO_DATA}, {"ERROR", OCI_ERROR},
        {"INVALID_HANDLE", OCI_INVALID_HANDLE}, {"STILL_EXECUTING", OCI_STILL_EXECUTING},
        {"CONTINUE", OCI_CONTINUE},
    };
    std::string u = w;
    for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u.compare(0, 4, "OCI_") == 0) u = u.substr(4);
    for (auto& n : names)
        if (u == n.name) { status = n.value; return true; }
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (end && *end == '\0' && !w.empty()) { status = static_cast<int>(v); return true; }
    return false;
}

bool parseUnsigned(const std::string& w, unsigned& out) {
    if (w.empty()) return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = static_cast<unsigned>(std::strtoul(w.c_str(), nullptr, 10));
    return true;
}

bool invalid(OraError& err, const std::string& why) {
    err = oraError(2194, "event syntax error: " + why);
    return false;
}

}  // namespace

// Grammar (keywords case-insensitive, words separated by blanks):
//   ocilite inject <entry> [call <n>] [times <m>] status <status> [error <code>] [text <message...>]
//   ocilite latency <entry|all> <ms>
//   ocilite clear
bool applyEvents(const std::string& text, bool systemScope,
                 const std::shared_ptr<LiveSession>& s, OraError& err) {
    std::istringstream in(text);
    std::string w;
    if (!(in >> w) || strcasecmp(w.c_str(), "ocilite") != 0) return true;   // an Oracle event
    std::string verb;
    if (!(in >> verb)) return invalid(err, "missing verb after ocilite");
    if (strcasecmp(verb.c_str(), "clear") == 0) {
        clearAll();
        return true;
    }
    if (strcasecmp(verb.c_str(), "latency") == 0) {
        std::string entry, ms;
        unsigned v = 0;
        if (!(in >> entry >> ms) || !parseUnsigned(ms, v)) return invalid(err, "latency <entry|all> <ms>");
        if (setLatency(entry.c_str(), v) != 0) return invalid(err, "unknown entry point " + entry);
        return true;
    }
    if (strcasecmp(verb.c_str(), "inject") != 0) return invalid(err, "unknown verb " + verb);
    std::string entry;
    if (!(in >> entry)) return invalid(err, "inject <entry> ...");
    int e = entryByName(entry.c_str());
    if (e < 0) return invalid(err, "unknown entry point " + entry);
    unsigned nth = 1, times = 1;
    int status = 0, code = 0;
    bool haveStatus = false;
    std::string message;
    while (in >> w) {
        std::string v;
        if (strcasecmp(w.c_str(), "text") == 0) {
            std::getline(in, message);
            size_t b = message.find_first_not_of(' ');
            message = b == std::string::npos ? "" : message.substr(b);
            break;
        }
        if (!(in >> v)) return invalid(err, "missing value after " + w);
        if (strcasecmp(w.c_str(), "call") == 0) {
            if (!parseUnsigned(v, nth) || nth == 0) return invalid(err, "call <n>");
        } else if (strcasecmp(w.c_str(), "times") == 0) {
            if (!parseUnsigned(v, times) || times == 0) return invalid(err, "times <n>");
        } else if (strcasecmp(w.c_str(), "status") == 0) {
            if (!parseStatus(v, status)) return invalid(err, "bad status " + v);
            haveStatus = true;
        } else if (strcasecmp(w.c_str(), "error") == 0) {
            unsigned c = 0;
            if (!parseUnsigned(v, c)) return invalid(err, "bad error code " + v);
            code = static_cast<int>(c);
        } else {
            return invalid(err, "unknown word " + w);
        }
    }
    if (!haveStatus) status = code ? OCI_ERROR : OCI_SUCCESS;
    if ((status == OCI_ERROR || status == OCI_SUCCESS_WITH_INFO) && code == 0)
        return invalid(err, "an error status needs an error code");
    addRule(e, nth, times, status, code, message.empty() ? nullptr : message.c_str(),
            systemScope ? nullptr : s);
    return true;
}

}  // namespace faults
}  // namespace ocilite

extern "C" {

int ocilite_inject(const char* entry, unsigned nth, unsigned times, int status, int ora_code,
                   const char* message) {
    int e = ocilite::entryByName(entry);
    if (e < 0) return -1;
    return ocilite::faults::addRule(e, nth, times, status, ora_code, message, nullptr);
}

void ocilite_clear_injections(void) {
    auto& st = ocilite::faults::state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.rules.clear();
    ocilite::faults::refreshFlagsLocked(st);
}

int ocilite_set_latency(const char* entry, unsigned ms) {
    return ocilite::faults::setLatency(entry, ms);
}

void ocilite_reset(void) {
    ocilite::faults::clearAll();
    ocilite::journal::clear();
}

}
