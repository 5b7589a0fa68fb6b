// The command line's side of `vellumor list`, `get` and the rest: reads the arguments and
// standard input, asks the running copy through its command socket, and writes the
// answer to standard output as it comes. Needs no display and starts no copy.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vellumor::CommandClient {

// How long the running copy may take to take the connection, and then to answer (it
// may be reading a long history first).
inline constexpr std::chrono::seconds connectTimeout{10};
inline constexpr std::chrono::seconds answerTimeout{60};

// Runs the subcommand in `arguments` (its name first) against the copy listening at
// `socket`; gives the exit status: 0 done, 1 not found or no copy runs, 2 a usage mistake.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& socket);

// The socket of this user's running copy; empty when there cannot be one.
std::filesystem::path defaultSocket();

}  // namespace vellumor::CommandClient
