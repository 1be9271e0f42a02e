#pragma once
// The options as an INI text a deployer edits: [Options] with one key per option (plus the leak
// catcher's switches), [Texts] with Text0 .. Text157, and [Filter1], [Filter2] ... for the
// exception filters. Values are UTF-8; "\n", "\r", "\t" and "\\" stand for themselves, and a value
// with blanks at either end is written in double quotes. Passwords never go into this text: they
// belong in the owner-only secrets file.
#include "crash/core/Options.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::crash {

// The leak catcher's switches, kept with the module data block (not in the options stream).
enum LeakCatcherBits : uint8_t {
    kLeakCatcherOn = 0x01,            // record blocks and report the leaks at exit
    kLeakCatcherCheckOverruns = 0x10, // report overruns and blocks freed twice
};

std::string OptionsToIni(const TTrivaneModuleOptions& options, uint8_t leakCatcher);

// Applies the keys the text names over options (the rest keep their values). Section and key
// names are compared without case, blanks, "-" and "_" ("dialog type" = "DialogType"). On an
// unknown key, a bad number or a password the options are left unchanged and error says why and
// on which line.
bool ApplyOptionsIni(std::string_view text, TTrivaneModuleOptions& options, uint8_t& leakCatcher, std::string& error);

} // namespace qm::crash
