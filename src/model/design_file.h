// A design read back from a shells table as the tool writes it
// (shells.csv: label,alive,mises,ratio): which shells are alive. Only the
// `label` and `alive` columns are read, in whatever place the header puts
// them; other columns are ignored, so a table written by another program
// with more (or fewer) columns reads too.
//
// Every shell of the problem has one row (any order); alive is 0 or 1.
// Solid and void shells keep their role whatever their row says, as the
// design keeps them (model/design.h).
#pragma once

#include <string>
#include <string_view>

#include "model/design.h"
#include "model/problem.h"

namespace model {

/// Bytes a design file may hold per shell of the problem (plus one header
/// line's worth): a larger file is refused unread.
inline constexpr long long MaxDesignBytesPerShell = 256;

/// Reads the design file at `path` for `problem`. Every refusal is an
/// esoplate::Error naming the file, the line where there is one, and the
/// fault: not a regular file, too large, no label or alive column, a bad or
/// repeated label, an alive other than 0 or 1, a shell count that is not
/// the problem's.
Design ReadDesignFile(const std::string& path, const Problem& problem);

/// Reads a design from `text`; `name` is the file named in messages.
Design ParseDesign(std::string_view text, const std::string& name, const Problem& problem);

}  // namespace model
