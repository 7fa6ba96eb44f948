// Readers of the attribute values that several tag handlers share: words compared without regard
// to case, decimal numbers held within the range of int, and the CLEAR and ALIGN values.
#pragma once

class CClearSpec;

// ASCII comparison without regard to case.
bool EqualsNoCase(const char* a, const char* b);
// A decimal value as atoi reads it (leading blanks and a sign; nothing readable is 0), held
// within the range of int: a page may write any number of digits.
int ParseNumber(const char* value);
// A CLEAR value: LEFT, RIGHT, ALL, or a number and a unit ("3 EN", "10 PIXELS"), words and units
// without regard to case. False, with the record unchanged, when the value means nothing.
bool ParseClear(const char* value, CClearSpec* clear);
// An ALIGN value: LEFT 0, CENTER 1, RIGHT 2, JUSTIFY 3; false (alignment unchanged) for others.
bool ParseAlign(const char* value, int* alignment);
