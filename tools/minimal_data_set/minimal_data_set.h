// The minimal data set a headless run boots from: "boot_param.txt" mounting
// the "data" folder as a directory, the sys pack "data/sys/sys" with its 117
// rows (all empty but the tables the start-up copies at full size: 7, 29, 30
// and 55, zero-filled) and the message table "data/msg/localize_msg.dat" with a
// few texts. Everything else the start-up looks for is left out on purpose.
#pragma once

#include <string>
#include <vector>

// Writes the set under folder (created when missing), replacing what is there.
// False when a folder or file cannot be written; written lists the files made.
bool writeMinimalRunDataSet(const std::string& folder, std::vector<std::string>* written);
