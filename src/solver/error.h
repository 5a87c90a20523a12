// The one error type of the analysis program: a message a user can act on,
// raised by modelling commands, the analysis and the recorders.
#pragma once

#include <stdexcept>
#include <string>

namespace solver {

/// A modelling or analysis error; the message names the offending item.
class ModelError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace solver
