// The errors the system raises. Every failure a user can see is an
// esoplate::Error whose message is written for a message box: it names what
// was wrong and with which value. The window shows it in an error box, the
// batch runner prints it to stderr and exits non-zero; nothing else catches
// and hides one.
#pragma once

#include <stdexcept>
#include <string>

namespace esoplate {

/// A failure with a message meant for the user.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace esoplate
