/*
 * Prints that zob-tape is not built yet and returns 2.
 */
#include <cstdio>
int main() {
  std::fputs("zob-tape: not built yet\n", stderr);
  return 2;
}
