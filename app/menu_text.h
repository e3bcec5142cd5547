// Texts from outside the program (device names) made safe as menu item texts: "&" would mark an
// access letter and a tab would start a shortcut, so they are escaped. Any thread.
#pragma once

#include <string>

// strUtf8: the name as the system gives it. Returns it with "&" doubled and tabs as spaces.
std::wstring MenuItemText(const std::string& strUtf8);
