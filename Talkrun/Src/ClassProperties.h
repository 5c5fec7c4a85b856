// Shorthand for the script-visible field lists of the package's classes.
#pragma once

#include <cstddef>

// Each entry holds the field's name as text, its kind and its byte offset in Class.
#define TALKRUN_PROP(Class, Field, Kind) {#Field, Kind, offsetof(Class, Field)}
// A bool names the word that holds it, plus its bit mask within that word.
#define TALKRUN_BOOL(Class, Word, Field, Mask) {#Field, CPT_Bool, offsetof(Class, Word), Mask}
#define TALKRUN_OBJECT(Class, Field, Target) {#Field, CPT_Object, offsetof(Class, Field), 0, &Target::StaticClass}
#define TALKRUN_ARRAY(Class, Field) {#Field, CPT_Array, offsetof(Class, Field), 0, nullptr, sizeof(Class::Field)}
// The count is the array's size over one entry's, so Array must be a true array.
#define TALKRUN_IMPLEMENT_CLASS(Class, Array) \
  IMPLEMENT_CLASS_PROPERTIES(Class, Array, static_cast<int>(sizeof(Array) / sizeof((Array)[0])))
