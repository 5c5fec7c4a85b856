// Names a person types for a thing of the studio: an object, a file, a folder, a
// script, an attribute, a material, a node. Every box that takes one keeps this one
// rule, and each kind adds what it needs besides (the characters an object's or a
// file's name may not hold, a name its siblings have):
//
// a name is not empty, nor blanks alone; it neither begins nor ends with a blank,
// which would make it look the same as the name without it in every list and box,
// where a person could not tell the two apart; and it holds no control character
// (a tab, a line break), which no list shows.
//
// Application thread only (the reasons live in a static buffer).
#pragma once

namespace TRV {

// Why `name` cannot name a `kind` ("object", "script"; with "an" before a vowel), in
// words for a box: "a script needs a name", "the name \"Fall \" ends with a blank,
// which no script's name may", "the name \"A<tab>B\" holds a control character,
// which no script's name may hold"; null when the rule takes it. A null `name`
// reads as "". A name past 64 characters is shown cut in the reason. The text
// stays valid until the next call.
const char* NAME_TypedFault(const char* name, const char* kind);

// Why `prefix`, typed to begin names of a `kind` ("object"), cannot begin one, in
// words for a box: "the prefix \" A\" begins with a blank, which no object's name
// may", "the prefix \"A<tab>\" holds a control character, which no object's name
// may hold"; null when it may. The rule of every typed name read at the start of a
// name: an empty prefix, and one that ends with a blank, are taken. A null
// `prefix` reads as "". Shown cut past 64 characters; valid until the next call.
const char* NAME_PrefixFault(const char* prefix, const char* kind);

// The OK box `caption` that refuses a typed name: `reason` begun with a capital
// letter, then `ending` (".  Please choose another name.", "; nothing is changed.").
void NAME_ShowRefusal(const char* caption, const char* reason, const char* ending);

}  // namespace TRV
