// The procedural interface's own tables and look-ups, shared by its sources
// (and its tests); callers of the library use include/zovaroVUDU.h.
//
// Lock rules: every operation on a table runs under globalMutex; a call that
// needs a connection's lock as well takes globalMutex first.
#ifndef BRINDEL_ZOVAROVUDU_PRIVATE_H
#define BRINDEL_ZOVAROVUDU_PRIVATE_H

#include "VoidCollection.h"

class Connexion;

// Connection handle -> Connexion*.
extern VoidCollection _connections;
// Cursor handle -> the cursor's CursorSGBD part, whatever its kind.
extern VoidCollection _cursors;
// Bind-statement handle -> the statement's BindedStatement part.  A
// statement whose connection was closed under it has been destroyed with its
// connection: its handle stays registered with a null object (calls on it
// fail) until discardBindStatement releases what the caller was handed.
extern VoidCollection _bindStatements;

// 0 and the connection in out when the handle is registered and usable (a
// broken connection past its reconnect delay is logged on again first); -1
// and null in out otherwise.  Takes globalMutex.
int getConnection_m(int cnx, Connexion** out);
// 0 when the connection is valid, or broken but inside its reconnect delay,
// or reconnected now; -1 when a due reconnection failed.
int checkConnection(Connexion* c);
// Destroys every registered cursor of the connection.  Takes globalMutex.
int freeCursors_m(Connexion* c);
// Under globalMutex: removes a bind-statement handle and destroys its
// statement, its parameter array and its pointer table (the caller's
// _bindParam array is only unregistered).  0, or -1 for an unknown handle.
int discardBindStatement(int handle);

#endif
