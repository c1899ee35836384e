// The field interaction hooks' name rule (the hooks are CGameMain's).
#pragma once

#include <cstdint>
#include <string>

// The area-script number of an area name: "MCScript_" and the four
// characters after it read as a decimal number; -1 for any other name, and
// for a name too short to hold the four characters.
int32_t areaScriptNumber(const std::string& name);
