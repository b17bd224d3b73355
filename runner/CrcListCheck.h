#pragma once

#include "runner/CRCCheck.h"
#include "shared/RegistryEnhanced.h"

#include <optional>
#include <string>
#include <vector>

// Where the checksum list lies: the folder part of the configuration program's
// path (up to and including its last backslash or colon) and "CrcList.Dat".
std::string crcListPath(const std::string& configProgram);

// The list file's text; empty when it cannot be opened or read. It is opened
// without sharing, so a list another program holds open reads as empty.
std::string loadCrcListText(const std::string& path);

// Compares every file of the checksum list beside the configuration program
// (HKEY_LOCAL_MACHINE "Software\Vondrel\Qornex" value "exe") with its stored
// checksum text, logging " crc has changed!" for each one that differs.
// Returns the changed paths in file order, or nothing when no check took place
// (no string value "exe", or no list file).
std::optional<std::vector<std::string>> CheckCRCList(TRegistryEnhanced& Reg, TCRCCheck& VondrelCRC);
