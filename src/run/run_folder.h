// The results folder of a run: one run at a time, and nothing left in it
// from an earlier run that could pass for this one's.
#pragma once

#include <string>

#include "base/lock.h"

namespace run {

/// Creates `folder` when missing and locks it for the caller's run (throws
/// esoplate::Error naming it when another run holds it); then removes the
/// per-cycle files an earlier run left (cycle-NNN.*, regular files only).
esoplate::FolderLock TakeRunFolder(const std::string& folder);

/// True for the name of a per-cycle file: "cycle-", three or more digits, a
/// dot and an extension.
bool IsCycleFileName(const std::string& name);

}  // namespace run
