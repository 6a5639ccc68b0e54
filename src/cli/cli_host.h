// The window's side of the model for the command line: the nine entry texts come from the arguments,
// results lines and messages are collected and passed on as they come.
#pragma once

#include "screening/collecting_host.h"

namespace kelvora::cli {

using CliHost = screening::CollectingHost;

} // namespace kelvora::cli
