// Times of conversation nodes (AudioDuration, PreDelay, Delay, PostDelay) as a
// .dlg value writes them.
#pragma once

#include <string_view>

// The text of a time value: its first line without a "//" comment and without the
// blanks (spaces, tabs) around it. The result views into Value.
std::string_view SecondsText(std::string_view Value);

// A time value that is a number of seconds: its text (SecondsText) is one decimal
// number, an optional "+", digits with an optional fraction and exponent, that is
// finite and at least 0 as a float. Anything else ("abc", "2,5", "100000s", "-1",
// "inf", "1e40", an empty value) is not a number of seconds: false, Seconds
// untouched. A writer is told about each such value, and it counts as 0.
bool ParseSeconds(std::string_view Value, float& Seconds);

// The longest time a value may give, the largest float: about 3.4e38 seconds.
// True when Value is one decimal number (as ParseSeconds reads it) past it, which
// ParseSeconds refuses as it does any other text that is no number of seconds.
bool SecondsPastLongest(std::string_view Value);
