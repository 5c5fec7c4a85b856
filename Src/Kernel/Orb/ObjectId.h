// Object references in 32-bit words.
//
// The object model stores an object in one 32-bit word in many places: raw values
// of object-reference attributes (type 4), object references inside data blocks,
// the pending words of link resolution, and the script data of the entity runtime.
// The files fix that width, and data blocks keep their file layout in memory, so an
// address cannot be stored there on a 64-bit process.
//
// Instead every ROrbObject receives a process-wide id when it is constructed:
// - ids start at 1 and are never reused; 0 means no object;
// - a destroyed object's id resolves to null from then on, as a weak reference does;
// - every word that stands for a live object holds its id, and every such word is
//   resolved with ORB_ObjectFromId when it is read, never cached as an address.
//
// So a data type writes ORB_ObjectGetId(object) where its block refers to an
// object, registers the word with its fixup table, and its accessors return
// ORB_ObjectFromId(word). The file layer turns ids into object reference codes when
// it writes a block and codes into ids when it reads one.
//
// Resolution is two array look-ups. The table keeps pages of 4096 slots and frees a
// page once all of its ids have been issued and retired, so memory follows the live
// objects rather than every object ever made.
#pragma once

#include <cstdint>

namespace TRV {

class ROrbObject;

// The id of `object`; 0 for null.
uint32_t ORB_ObjectGetId(const ROrbObject* object);
// The live object of `id`; null for 0, for an id never issued and for the id of a
// destroyed object.
ROrbObject* ORB_ObjectFromId(uint32_t id);

// Issues the next id for `object` (called by its constructor). Running out of ids
// is fatal (LIB_Errorf).
uint32_t ORB_ObjectIdIssue(ROrbObject* object);
// Retires `id` (called by the object's destructor): it resolves to null from now on.
void ORB_ObjectIdRetire(uint32_t id);
// Makes `to` answer to `from`'s id, as when a reloaded object takes the place of
// its old version: words holding the old id now find `to`. `to`'s own id is
// retired and `from` is left without an id.
void ORB_ObjectIdMove(ROrbObject* from, ROrbObject* to);
// Number of ids issued so far (the next id is this plus 1).
uint32_t ORB_ObjectIdIssuedCount();

}  // namespace TRV
