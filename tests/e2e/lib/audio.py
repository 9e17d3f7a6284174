"""Listening to the game's mixer output as the SDL disk audio driver
records it: raw signed 16-bit little-endian stereo frames at 44100 Hz.

The game's own sounds in these tests are its six synthesised fallback
tones, so a sound is recognised by the frequencies it is made of and
placed by the level it has on each channel. Levels are measured with a
Hann-windowed single-frequency correlation over 40 ms, which keeps tones
60 Hz apart (the hazard's 160 Hz and the fail sound's 220 Hz) apart.
"""

import array
import math
import operator
import sys

RATE = 44100
FRAME_BYTES = 4            # two 16-bit channels
HOP = 441                  # 10 ms between measurements
WINDOW = 1764              # 40 ms measured each time

# The first tone of each fallback sound is what tells the sounds apart;
# "success" and "start" both continue with other tones after it.
FIRST_TONE = {
    "tick": 880.0,
    "target": 660.0,
    "hazard": 160.0,
    "success": 523.0,
    "fail": 220.0,
    "start": 392.0,
}

# A tone at full volume peaks at 23000; at the default master volume of
# 0.8 that is 18400 on the near channel. Anything above this level is a
# sound of the game, not leakage from a neighbouring frequency.
PRESENT = 3000.0


class ToneMeter:
    """Measures the amplitude of given frequencies in one window."""

    def __init__(self, frequencies):
        self.frequencies = list(frequencies)
        hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / (WINDOW - 1)) for i in range(WINDOW)]
        gain = 2.0 / sum(hann)
        self._tables = {}
        for f in self.frequencies:
            step = 2 * math.pi * f / RATE
            cos = [gain * hann[i] * math.cos(step * i) for i in range(WINDOW)]
            sin = [gain * hann[i] * math.sin(step * i) for i in range(WINDOW)]
            self._tables[f] = (cos, sin)

    def amplitude(self, samples, frequency):
        cos, sin = self._tables[frequency]
        i = sum(map(operator.mul, samples, cos))
        q = sum(map(operator.mul, samples, sin))
        return math.hypot(i, q)

    def measure(self, left, right):
        """{frequency: (left amplitude, right amplitude)} for one window."""
        return {f: (self.amplitude(left, f), self.amplitude(right, f)) for f in self.frequencies}


class Recording:
    """The disk driver's file, read as it grows. Frames already read stay
    in `left` and `right`."""

    def __init__(self, path):
        self.path = path
        self.left = array.array("h")
        self.right = array.array("h")
        self._offset = 0
        self._partial = b""

    def read_more(self):
        """Appends what the driver has written since the last call;
        returns the number of new frames."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return 0
        self._offset += len(data)
        data = self._partial + data
        usable = len(data) - len(data) % FRAME_BYTES
        self._partial = data[usable:]
        frames = array.array("h")
        frames.frombytes(data[:usable])
        if sys.byteorder != "little":
            frames.byteswap()
        self.left.extend(frames[0::2])
        self.right.extend(frames[1::2])
        return usable // FRAME_BYTES

    @property
    def frames(self):
        return len(self.left)

    def window(self, start):
        return self.left[start:start + WINDOW], self.right[start:start + WINDOW]


class OnsetTracker:
    """Finds where tones begin: a frequency whose louder channel rises above
    PRESENT after having fallen below half of it. Feed it the recording
    hop by hop with `advance`; each onset is (frame, frequency, left,
    right), the levels taken one window after the rise, when the tone
    fills the window."""

    def __init__(self, recording, frequencies):
        self.recording = recording
        self.meter = ToneMeter(frequencies)
        self.position = 0
        self._armed = {f: True for f in frequencies}
        self._pending = []  # (frame where measured, frame of the rise, frequency)
        self.levels = []    # (frame, {frequency: (left, right)}) for every hop

    def advance(self):
        """Measures every complete window not measured yet; returns the new
        onsets in order."""
        onsets = []
        while self.position + WINDOW <= self.recording.frames:
            levels = self.meter.measure(*self.recording.window(self.position))
            self.levels.append((self.position, levels))
            for f, (l, r) in levels.items():
                loud = max(l, r)
                if self._armed[f] and loud >= PRESENT:
                    self._armed[f] = False
                    self._pending.append((self.position + WINDOW - HOP, self.position, f))
                elif loud < PRESENT / 2:
                    self._armed[f] = True
            still = []
            for due, rise, f in self._pending:
                if self.position >= due:
                    l, r = levels[f]
                    onsets.append((rise + WINDOW, f, l, r))
                else:
                    still.append((due, rise, f))
            self._pending = still
            self.position += HOP
        return onsets


def side_of(left, right):
    """-1, 0 or 1: where the listener hears a sound with these levels. The
    game's pan law keeps the near side at full level and lowers only the
    far side, so a sound in the middle has equal levels."""
    if left > 1.3 * right:
        return -1
    if right > 1.3 * left:
        return 1
    return 0
