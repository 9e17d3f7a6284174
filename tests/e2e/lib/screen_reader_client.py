"""A screen reader's voice for the end-to-end tests, run by a Python that
has python3-speechd: connects to the speech service at the address given
as its one argument, as Orca does, prints "ready", then speaks each line of
its standard input at the priority "message" and answers "said" once the
service has queued it. Ends when its standard input closes."""

import sys

import speechd


def main():
    client = speechd.SSIPClient("orca", "main", "reader", address=sys.argv[1], autospawn=False)
    client.set_priority(speechd.Priority.MESSAGE)
    print("ready", flush=True)
    for line in sys.stdin:
        client.speak(line.rstrip("\n"))
        print("said", flush=True)
    client.close()


if __name__ == "__main__":
    main()
