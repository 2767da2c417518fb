#!/usr/bin/env bash
# Whole-program figures: builds, then runs the real brimlook on a private X
# server with the real 4,099-item cache and prints a small table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup
build/bench/whole_program
