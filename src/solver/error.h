// The error of the analysis: a message a user can act on, raised by
// modelling commands, the analysis and the recorders. It is one kind of the
// system's own error (base/error.h), so the tool shows it like any other.
#pragma once

#include <string>

#include "base/error.h"

namespace solver {

/// A modelling or analysis error; the message names the offending item.
class ModelError : public esoplate::Error {
public:
  using esoplate::Error::Error;
};

}  // namespace solver
