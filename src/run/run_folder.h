// The results folder of a run: one run at a time, and nothing left in it
// from an earlier run that could pass for this one's.
#pragma once

#include <string>

#include "base/lock.h"

namespace run {

/// Creates `folder` when missing and locks it for the caller's run; throws
/// esoplate::Error naming it when another run holds it.
esoplate::FolderLock TakeRunFolder(const std::string& folder);

/// Removes what an earlier run left in `folder` that this run would not
/// replace at once: its per-cycle files (cycle-NNN.*), its script and
/// result files (CO.TCL, ele<k>.out, disp.out, written when a run ends),
/// final.png (which a run without pictures never rewrites) and the
/// temporaries ("<name>.XXXXXX") a killed run left of any file it names,
/// and the script and result files in the case folders ("case2" ...) of
/// a problem of several load cases, each folder too once it is empty.
/// Files and links only; a folder of such a name stays, and so does every
/// name the tool does not write.
void ClearEarlierRun(const std::string& folder);

/// True for a name ClearEarlierRun removes.
bool IsEarlierRunFileName(const std::string& name);

/// True for the name of any file a run writes in its results folder.
bool IsRunFileName(const std::string& name);

/// `name` without a temporary file's ".XXXXXX" suffix (as it is when it has none).
std::string WithoutTemporarySuffix(const std::string& name);

/// True for the name of a per-cycle file: "cycle-", three or more digits, a
/// dot and an extension.
bool IsCycleFileName(const std::string& name);

/// True for "CO.TCL" and "ele<k>.out".
bool IsAnalysisFileName(const std::string& name);

}  // namespace run
