// Puts the process under a named locale, for tests that show code to be independent of it: the
// system's own when it is installed, otherwise one built with localedef from the system's locale
// sources into a private folder. The locale is process-wide: single-threaded tests only.
#pragma once

// True when pszName (e.g. "tr_TR.UTF-8") is now the locale of every category; false when it
// cannot be had, and the test should skip.
bool UseTestLocale(const char* pszName);
