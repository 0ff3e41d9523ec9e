// The argument of an image target's found and lost events: the target's name.
#pragma once
#include <string>

namespace sw::scanning {

// The platform's plain event argument.
struct EventArgs {
  virtual ~EventArgs() = default;
};

struct MyEventArgs : EventArgs {
  std::string Info;
};

}  // namespace sw::scanning
