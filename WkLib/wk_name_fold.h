// Names as the user types them against names as the AMS holds them.
//
// Two ways to compare, one for each question the console asks:
// - "is this the same name?" (a duplicate check, a lookup by name): the two
//   names are compared in Unicode normal form C without regard to letter
//   case, so "Règle café" typed with a combining accent is the name stored
//   with a precomposed "é";
// - "does this name match what the user searches for?": both texts are made
//   search keys, with compatibility decomposition, accents and other
//   non-spacing marks dropped and letter case folded, so "entrepot" finds
//   "Entrepôt" and "ﬁ" finds "fi".
// The same in every process locale. Text that is not valid UTF-8 is left as
// it is (compared byte for byte), never refused.
#pragma once

#include <string>

// The name in normal form C; the text itself when it is not valid UTF-8.
std::string wk_name_nfc(const std::string &utf8);

// True when the two names are the same name: equal in normal form C once
// letter case is folded (wk_utf8_compare_nocase).
bool wk_name_equal(const std::string &a, const std::string &b);

// The search key of a text: compatibility decomposition, non-spacing marks
// removed, full case folding, back in normal form C. ASCII letters are only
// folded. Not valid UTF-8: the text with its ASCII letters folded.
std::string wk_name_search_key(const std::string &utf8);

// True when the name contains the query, both taken as search keys (an empty
// query is contained in every name). For many names against one query, keep
// the keys and compare them with std::string::find.
bool wk_name_contains(const std::string &name, const std::string &query);
