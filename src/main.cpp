#include "app/vantrel.hpp"

int main() { return zelvane::main(); }
