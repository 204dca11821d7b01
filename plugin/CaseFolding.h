#pragma once

// Unicode's simple case folding: a character as the one every case of it
// folds to, the same on every machine and in every locale (no C library
// table is asked). A character folds to one character, so a folded name
// keeps its length.

// `c` folded; any character that has no other case, as it is.
char32_t SimpleCaseFold(char32_t c);
