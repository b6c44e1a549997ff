// The ruvo executable: fatal conditions become their message and exit status here, and only here.
#include <cstdio>
#include <new>

#include "cli/cli.hpp"
#include "base/fatal.hpp"

int main(int argc, char** argv) {
  try {
    return ruvo::run(argc, argv);
  } catch (const ruvo::FatalError& e) {
    std::fputs(e.what(), e.stream);
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fputs("ruvo: out of memory\n", stderr);
    return ruvo::exit_bad_input;
  }
}
