#!/bin/sh
# Runs one test program in a network namespace of its own that holds only a loopback device. The
# fixed ports (47940, 4794, 26101) are then the test's alone, so tests that bind them can run side
# by side, and nothing the test does can reach the machine's own network.
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' run-in-netns "$@"
