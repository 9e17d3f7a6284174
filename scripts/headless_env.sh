# The environment of every headless run of the game: SDL's dummy drivers, and
# the speech client pointed at a socket that does not exist, with the command
# that would start the player's speech service replaced by one that fails, so
# nothing ever opens the real audio device or speaks aloud.
#
# Sourced by scripts/soak.sh and scripts/bench.sh; scripts/bench_figures.py
# reads it through bash; CMake reads it into the headless set-up of the
# tests, benchmarks, fuzz targets and the soak (tests/shared/testkit/headless.cpp)
# and into the fuzz tests' environment. So it is the one place to change
# these values. CMake reads it as text: only comments, blank lines and plain
# `export NAME=value` lines, with no quotes, spaces or `$` in the value.
export SDL_VIDEODRIVER=dummy
export SDL_AUDIODRIVER=dummy
export SPEECHD_ADDRESS=unix_socket:/nonexistent/zelvane-headless.sock
export SPEECHD_CMD=/bin/false
