// Injected statuses, emulated latency of non-blocking calls, and the events
// text of ALTER SESSION|SYSTEM SET EVENTS.
#ifndef OCILITE_FAULTS_H
#define OCILITE_FAULTS_H

#include "Journal.h"
#include "Messages.h"

#include <oci.h>

#include <atomic>
#include <memory>
#include <string>

namespace ocilite {

struct LiveSession;

namespace faults {

extern std::atomic<bool> anyInjection;
extern std::atomic<bool> anyLatency;

struct Hit {
    sword status = OCI_SUCCESS;
    int code = 0;
    std::string text;
};

// Counts a call of `e` made on session `s` (null: no session) against the
// injection rules; true with the status to answer when a rule fires.
bool check(Entry e, const LiveSession* s, Hit& out);

// Latency of a call of `e` on a non-blocking server, in milliseconds.
unsigned latencyMs(Entry e);

// Carries out the text of ALTER SESSION|SYSTEM SET EVENTS.  Texts that do not
// start with "ocilite" are Oracle's own events: accepted and ignored.
bool applyEvents(const std::string& text, bool systemScope,
                 const std::shared_ptr<LiveSession>& s, OraError& err);

}  // namespace faults
}  // namespace ocilite

#endif
