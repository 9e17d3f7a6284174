"""What the end-to-end test scripts of tests/e2e share: the harness, the
listening to the mixer's output, the speech peer and the window close. Kept
apart from the scripts, so that every tests/e2e/*.py is a test."""
