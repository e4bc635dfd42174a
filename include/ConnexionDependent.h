// Interface of the objects that a connection warns when its session breaks,
// when it is re-established and when the connection is destroyed.
#ifndef BRINDEL_CONNEXIONDEPENDENT_H
#define BRINDEL_CONNEXIONDEPENDENT_H

class Connexion;

// Event codes, passed to react() as a pointer to an int.
enum {
    CONNEXION_BROKEN = 2,       // the server connection is broken
    CONNEXION_RECONNECTED = 3,  // a new session replaces the broken one
    CONNEXION_CLOSED = 4        // the connection is being destroyed, its session
                                // still open: a dependent that outlives it must
                                // let go of it now
};

class ConnexionDependent {
public:
    // event points at an int holding one of the codes above.  A dependent
    // unregisters before it is destroyed.
    virtual void react(Connexion* connexion, void* event) = 0;
};

#endif
