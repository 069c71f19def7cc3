// Ends with the exit code given as its argument: the lane's check that a
// Windows program's exit code reaches the Linux side whole.
#include <cstdlib>

int main(int argc, char** argv) { return argc > 1 ? std::atoi(argv[1]) : 0; }
