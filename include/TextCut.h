// Where the Tcl layer cuts a value longer than the room it goes into, or a
// text into its characters.  A cut inside a UTF-8 character would store
// bytes that are no text at all, so a text that is valid UTF-8 keeps only
// the characters that fit whole; any other bytes (another encoding, binary
// data) are cut at the room.
#ifndef QUORVAN_TEXTCUT_H
#define QUORVAN_TEXTCUT_H

#include <cstddef>

// The bytes of the well-formed UTF-8 character that begins text (left bytes
// on), 0 when none does; Tcl 8.6's form of a character outside the BMP (two
// UTF-16 halves) is one character of six bytes.
size_t characterLength(const char* text, size_t left);

// How many of the `length` bytes of text are kept in `room` bytes: length
// when it fits.
size_t cutLength(const char* text, size_t length, size_t room);

#endif
